// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the page for a look by eye, at a desktop's and a phone's width: the
// corpus's picture document converted, and Insert image's preview open.
//   node tests/web/screenshots.mjs      (after scripts/web-test; writes build-web/screenshots/)
import { mkdirSync } from "node:fs";
import { join } from "node:path";

import { LaunchChromium, OpenPage, ServeSite } from "./browser.mjs";
import { CorpusFolder, ROOT } from "./corpus.mjs";

const OUT = join(ROOT, "build-web", "screenshots");
const WIDTHS = { desktop: { width: 1280, height: 900 }, phone: { width: 375, height: 800, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } };

mkdirSync(OUT, { recursive: true });
const site = await ServeSite();
const browser = await LaunchChromium();
try {
  for (const [name, viewport] of Object.entries(WIDTHS)) {
    const page = await OpenPage(browser, site, viewport);
    const folder = CorpusFolder();
    await (await page.$("#folder-input")).uploadFile(folder);
    await page.waitForFunction(() => document.querySelector("#picture-list").children.length > 0);
    await (await page.$("#open-input")).uploadFile(join(folder, "pictures.txt"));
    await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "pictures.txt");
    await page.screenshot({ path: join(OUT, `${name}-document.png`), fullPage: true });
    await page.select("#container", "bundle");
    await page.click("#convert-button");
    await page.waitForSelector("body[data-converting=false][data-status]");
    await page.screenshot({ path: join(OUT, `${name}-converted.png`), fullPage: true });
    await page.click("#insert-image-button");
    await page.select("#preview-picture", "pictures/chart.png");
    await page.click("#preview-open");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("d");
    await page.screenshot({ path: join(OUT, `${name}-preview.png`) });
    await page.close();
  }
} finally {
  await browser.close();
  await site.close();
}
console.log(`Screenshots in ${OUT}`);
