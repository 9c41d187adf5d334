// SPDX-License-Identifier: GPL-3.0-or-later
// The page served on 127.0.0.1 from build-web/site and opened in Debian's headless
// chromium through puppeteer-core (installed by scripts/web-test into build-web/npm).
import assert from "node:assert/strict";
import { createReadStream, existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

import { ROOT } from "./corpus.mjs";

const SITE = join(ROOT, "build-web", "site");
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
};

// Serves the page; resolves to {url, close}. `isolated`: cross-origin isolated, so that
// the page's clocks tick in microseconds rather than tenths of a millisecond (for the
// benchmark; the tests see the page as any server gives it).
// `folder`: another build of the site than build-web's.
export function ServeSite({ isolated = false, folder = SITE } = {}) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(folder, path === "/" ? "index.html" : path);
    if (!file.startsWith(folder) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const isolation = isolated
      ? { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" }
      : {};
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", ...isolation });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
    }));
  });
}

export async function LaunchChromium() {
  const require = createRequire(join(ROOT, "build-web", "npm", "package.json"));
  const puppeteer = require("puppeteer-core");
  return puppeteer.launch({
    executablePath: process.env.ORLIX_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    dumpio: process.env.ORLIX_CHROMIUM_LOG === "1",
    // Root in a container has no user namespaces for chromium's sandbox.
    args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
  });
}

// A page of the site, the engine loaded.
export async function OpenPage(browser, site, viewport = { width: 1200, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(site.url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  page.errors = errors;
  return page;
}

// Converts, then downloads every program file by its link into a folder of its own.
export async function ConvertAndDownload(page) {
  await page.click("#convert-button");
  await page.waitForSelector("body[data-converting=false][data-status]", { timeout: 60000 });
  const folder = mkdtempSync(join(tmpdir(), "orlix-web-downloads-"));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", {
    behavior: "allow", downloadPath: folder, eventsEnabled: true,
  });
  for (const link of await page.$$("#downloads a")) {
    const ended = new Promise((resolve) => {
      const listen = (event) => {
        if (event.state === "inProgress") return;
        session.off("Browser.downloadProgress", listen);
        resolve(event.state);
      };
      session.on("Browser.downloadProgress", listen);
    });
    await link.click();
    assert.equal(await ended, "completed");
  }
  const files = {};
  for (const name of readdirSync(folder).sort()) files[name] = readFileSync(join(folder, name));
  return {
    status: await page.$eval("body", (body) => body.dataset.status),
    log: await page.$eval("#log", (log) => log.value),
    notes: await page.$$eval("#notes li", (items) => items.map((item) => item.textContent)),
    files,
  };
}

