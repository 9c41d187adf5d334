// SPDX-License-Identifier: GPL-3.0-or-later
// The page's conversion time in headless chromium against the native engine's, for the
// 64 KB tag-dense document of orlix-bench (about one tag every nine characters). Prints
// the medians of RUNS conversions and their ranges:
//   page run      the conversion run in the worker (ConvertDocument, the log handed to
//                 the page, the program file written in memory): the figure to compare
//                 with native run
//   page engine   the engine's call: the run, and reading the document and the options
//   page whole    in the page, from Convert to the download link: a fresh instance of the
//                 engine, the files handed over and back
//   native run    orlix-bench's BM_Convert/tagged_over_existing_file (the log printed, the
//                 file written on disk and renamed over the last one)
//   native memory BM_Convert/tagged_in_memory: the same run with the file in memory and
//                 no log, the engine alone
//   native whole  orlix-convert as a process, start-up included
//   scripts/web-test --bench-only   (or make web-bench)
// BASELINE_SITE=DIR adds another build of the page, converted in the same rounds;
// RUNS=N and WARM_UP=N set the rounds counted and those run first.
import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { LaunchChromium, OpenPage, ServeSite } from "../../tests/web/browser.mjs";
import { NATIVE, ROOT } from "../../tests/web/corpus.mjs";

const RUNS = Number(process.env.RUNS ?? 15);
// Rounds first run and not counted: the browser compiles the engine's hot functions again,
// optimised, only once they have run a while.
const WARM_UP = Number(process.env.WARM_UP ?? 5);
const UNIT = "<center>Title<center>\r\nA <inverse>word<inverse> <0x41><0x4G> <0x1> x\r\n";

function TaggedDocument() {
  let text = "";
  while (text.length + UNIT.length <= 64000) text += UNIT;
  return text;
}

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function Range(values) {
  return `${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)}`;
}

const folder = mkdtempSync(join(tmpdir(), "orlix-web-bench-"));
const documentPath = join(folder, "tagged.txt");
writeFileSync(documentPath, TaggedDocument(), "latin1");

// The native and the page's runs are interleaved, round by round, so that both see the
// same load of a shared machine.
function NativeRound() {
  const start = process.hrtime.bigint();
  const result = spawnSync(NATIVE, ["-q", "tagged.txt"], { cwd: folder, stdio: "ignore" });
  const whole = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.status !== 0) throw new Error("orlix-convert failed");
  const bench = spawnSync(join(ROOT, "build", "bench", "orlix-bench"), [
    "--benchmark_filter=BM_Convert/tagged_(over_existing_file|in_memory)/",
    "--benchmark_min_time=0.1", "--benchmark_format=json",
  ], { encoding: "utf8" });
  const [onDisk, inMemory] = ["tagged_over_existing_file", "tagged_in_memory"].map((name) =>
    JSON.parse(bench.stdout).benchmarks.find((entry) => entry.name.includes(name)).real_time / 1000);
  return { whole, run: onDisk, inMemory };
}

const nativeRun = [];
const nativeInMemory = [];
const nativeWhole = [];
const pageRun = [];
const pageEngine = [];
const pageWhole = [];
const baselineRun = [];

// A page with the document open, ready to convert.
async function ReadyPage(browser, site) {
  const page = await OpenPage(browser, site);
  await (await page.$("#open-input")).uploadFile(documentPath);
  await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "tagged.txt");
  return page;
}

// One conversion in `page`: its times.
async function PageRound(page) {
  // A tab behind another draws no frame, and the log is shown a frame at a time.
  await page.bringToFront();
  await page.click("#convert-button");
  await page.waitForSelector("body[data-converting=false][data-status='0']");
  return page.$eval("body", (body) => ({ ...body.dataset }));
}

const site = await ServeSite({ isolated: true });
// BASELINE_SITE=DIR: another build of the page (an earlier one, copied aside), converted
// in its own tab in the same rounds, for a before and after on the same load.
const baselineSite = process.env.BASELINE_SITE
  ? await ServeSite({ isolated: true, folder: process.env.BASELINE_SITE })
  : null;
const browser = await LaunchChromium();
try {
  const page = await ReadyPage(browser, site);
  const baselinePage = baselineSite ? await ReadyPage(browser, baselineSite) : null;
  for (let round = -WARM_UP; round < RUNS; ++round) {
    const native = NativeRound();
    const times = await PageRound(page);
    const baseline = baselinePage ? await PageRound(baselinePage) : null;
    if (round < 0) continue;
    nativeRun.push(native.run);
    nativeInMemory.push(native.inMemory);
    nativeWhole.push(native.whole);
    pageRun.push(Number(times.runMilliseconds));
    pageEngine.push(Number(times.engineMilliseconds));
    pageWhole.push(Number(times.pageMilliseconds));
    if (baseline) baselineRun.push(Number(baseline.runMilliseconds));
  }
} finally {
  await browser.close();
  await site.close();
  await baselineSite?.close();
}
const nativeEngine = Median(nativeRun);

const rows = [
  ["page run", pageRun],
  ["page engine", pageEngine],
  ["page whole", pageWhole],
  ["native run", nativeRun],
  ["native memory", nativeInMemory],
  ["native whole", nativeWhole],
];
for (const [name, values] of rows) {
  console.log(`${name.padEnd(14)} ${Median(values).toFixed(2).padStart(8)} ms  (${Range(values)})`);
}
if (baselineRun.length > 0) {
  const against = pageRun.map((ms, round) => ms / baselineRun[round]);
  console.log(`baseline run   ${Median(baselineRun).toFixed(2).padStart(8)} ms  (${Range(baselineRun)}); ` +
              `page run / baseline run, round by round: median ${Median(against).toFixed(2)}x ` +
              `(${Range(against)})`);
}
// Each round's own ratio, the page's run against the native run beside it.
const ratios = pageRun.map((ms, round) => ms / nativeRun[round]);
if (process.env.ROUNDS_SHOWN === "1") console.log(pageRun.map((ms) => ms.toFixed(2)).join(" "));
console.log(`page run / native run, round by round: median ${Median(ratios).toFixed(2)}x ` +
            `(${Range(ratios)})`);
console.log(`page run / native run: ${(Median(pageRun) / nativeEngine).toFixed(2)}x (target at most 3x); ` +
            `page run / native memory: ${(Median(pageRun) / Median(nativeInMemory)).toFixed(2)}x; ` +
            `page engine / native run: ${(Median(pageEngine) / nativeEngine).toFixed(2)}x; ` +
            `page whole / native whole: ` +
            `${(Median(pageWhole) / Median(nativeWhole)).toFixed(2)}x (${RUNS} runs each)`);
