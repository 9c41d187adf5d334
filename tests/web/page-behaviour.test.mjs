// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own behaviours in headless chromium: Open a document… by keyboard in each
// encoding, the labels taken from the desktop's menus, memory refused to the engine, Insert image's keys and the tag they
// write, the tag buttons on typed text, Stop during a long conversion, a document too
// large to open, and a calculator name refused before converting. Whatever is converted
// is held to the native orlix-convert's bytes for the same text.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { deflateSync } from "node:zlib";

import { ConvertAndDownload, LaunchChromium, OpenPage, ServeSite } from "./browser.mjs";
import { CorpusFolder, NATIVE } from "./corpus.mjs";

let site;
let browser;
before(async () => {
  site = await ServeSite();
  browser = await LaunchChromium();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

async function WithPage(body) {
  const page = await OpenPage(browser, site);
  try {
    await body(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
}

async function OpenFolder(page, folder) {
  await (await page.$("#folder-input")).uploadFile(folder);
  await page.waitForFunction(() => document.querySelector("#picture-list").children.length > 0,
                             { timeout: 30000 });
}

async function EditorState(page) {
  return page.$eval("#editor", (editor) => ({
    text: editor.value, start: editor.selectionStart, end: editor.selectionEnd,
  }));
}

// The native program file of `text` (the page's editor text: LF breaks), written as the
// page hands it over, UTF-8 with CR LF, into `folder` as untitled.txt.
function NativeProgram(folder, text) {
  writeFileSync(join(folder, "untitled.txt"), text.replaceAll("\n", "\r\n"));
  const run = spawnSync(NATIVE, ["-q", "untitled.txt"], { cwd: folder });
  assert.equal(run.status, 0, String(run.stderr));
  return readFileSync(join(folder, "untitled.8xp"));
}

async function TypeDocument(page, text) {
  await page.click("#editor");
  await page.keyboard.type(text);
}

async function SelectInEditor(page, start, end) {
  await page.$eval("#editor", (editor, s, e) => editor.setSelectionRange(s, e), start, end);
}

test("insert_image_keys_write_the_tag_before_the_selection_and_convert_as_native", async () => {
  await WithPage(async (page) => {
    const folder = CorpusFolder();
    await OpenFolder(page, folder);
    await TypeDocument(page, "Before after");
    await SelectInEditor(page, 7, 12);  // "after" selected
    await page.click("#insert-image-button");
    await page.select("#preview-picture", "pictures/chart.png");
    await page.click("#preview-open");
    // Keypad minus (the size), Down twice (the contrast), D (the method), Enter.
    await page.keyboard.press("NumpadSubtract");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("KeyD");
    const values = await page.$eval("#preview-values", (element) => element.textContent);
    assert.equal(values, "Contrast : 382 (49%). Size : 99% (95 x 48). Method : Atkinson");
    await page.keyboard.press("Enter");
    const tag = "<IMG:pictures/chart.png:99%:382:atk>";
    assert.deepEqual(await EditorState(page), {
      text: `Before ${tag}after`, start: 7 + tag.length, end: 7 + tag.length,
    });
    const shown = await ConvertAndDownload(page);
    assert.equal(shown.status, "0");
    assert.ok(shown.files["untitled.8xp"].equals(NativeProgram(folder, `Before ${tag}after`)));
  });
});

test("insert_image_escape_leaves_the_document_as_it_was", async () => {
  await WithPage(async (page) => {
    await OpenFolder(page, CorpusFolder());
    await TypeDocument(page, "Untouched");
    await SelectInEditor(page, 2, 4);
    await page.click("#insert-image-button");
    await page.select("#preview-picture", "logo.gif");
    await page.click("#preview-open");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Escape");
    assert.deepEqual(await EditorState(page), { text: "Untouched", start: 2, end: 4 });
    assert.equal(await page.$eval("#preview-dialog", (dialog) => dialog.open), false);
  });
});

test("insert_image_of_a_damaged_picture_says_it_can_not_be_loaded", async () => {
  await WithPage(async (page) => {
    await OpenFolder(page, CorpusFolder());
    await page.click("#insert-image-button");
    await page.select("#preview-picture", "damaged.png");
    await page.click("#preview-open");
    await page.waitForSelector("#error-dialog[open]");
    assert.equal(await page.$eval("#error-caption", (e) => e.textContent), "Erreur");
    assert.equal(await page.$eval("#error-text", (e) => e.textContent), "Erreur de chargement");
    assert.equal((await EditorState(page)).text, "");
  });
});

test("center_and_inverse_buttons_wrap_typed_text_as_the_desktop_and_convert_as_native", async () => {
  await WithPage(async (page) => {
    await TypeDocument(page, "Title here\nSome words to mark");
    await SelectInEditor(page, 6, 10);  // "here", ends its line
    await page.click("#center-button");
    const centred = await EditorState(page);
    assert.deepEqual(centred, { text: "Title \n<center>here<center>\nSome words to mark", start: 15, end: 19 });
    await SelectInEditor(page, 33, 38);  // "words"
    await page.click("#inverse-button");
    const text = "Title \n<center>here<center>\nSome <inverse>words<inverse> to mark";
    assert.deepEqual(await EditorState(page), { text, start: 42, end: 42 });
    const shown = await ConvertAndDownload(page);
    assert.ok(shown.files["untitled.8xp"].equals(NativeProgram(CorpusFolder(), text)));
  });
});

// A picture whose every size, dithered, reads all its 16 million pixels.
function BigPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])));
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 0;  // grey
  const row = Buffer.alloc(width + 1);
  for (let x = 0; x < width; ++x) row[x + 1] = x & 0xff;
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]),
                        chunk("IHDR", header), chunk("IDAT", deflateSync(raw)),
                        chunk("IEND", Buffer.alloc(0))]);
}

test("stop_during_a_long_conversion_ends_it_with_nothing_to_download", async () => {
  await WithPage(async (page) => {
    const folder = CorpusFolder();
    writeFileSync(join(folder, "big.png"), BigPng(4000, 4000));
    let document = "";
    for (let percent = 1; percent <= 100; ++percent) document += `<IMG:big.png:${percent}%:384:atk>\r\n`;
    writeFileSync(join(folder, "slow.txt"), document);
    await OpenFolder(page, folder);
    await (await page.$("#open-input")).uploadFile(join(folder, "slow.txt"));
    await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "slow.txt");
    page.on("dialog", (dialog) => {
      assert.equal(dialog.message(), "Stop the conversion?");
      dialog.accept();
    });
    await page.click("#convert-button");
    // The sizing pass, which samples the picture at every size, is under way.
    await page.waitForFunction(() => document.querySelector("#log").value.includes("File creation"),
                               { timeout: 30000 });
    await page.click("#stop-button");
    await page.waitForSelector("body[data-status=cancelled][data-converting=false]");
    assert.equal(await page.$$eval("#downloads a", (links) => links.length), 0);
    assert.match(await page.$eval("#log", (log) => log.value), /Conversion cancelled\n$/);
    assert.equal(await page.$eval("#convert-button", (button) => button.disabled), false);
  });
});

test("document_larger_than_16_mib_is_refused_with_the_converter_s_reason", async () => {
  await WithPage(async (page) => {
    const folder = CorpusFolder();
    writeFileSync(join(folder, "huge.txt"), Buffer.alloc((16 << 20) + 10, "a"));
    await (await page.$("#open-input")).uploadFile(join(folder, "huge.txt"));
    await page.waitForSelector("#error-dialog[open]");
    assert.equal(await page.$eval("#error-text", (e) => e.textContent),
                 "Erreur d'ouverture\nLarger than 16 MiB, far more than a calculator holds");
    assert.equal((await EditorState(page)).text, "");
  });
});

test("calculator_name_refused_says_why_and_converts_nothing", async () => {
  await WithPage(async (page) => {
    await TypeDocument(page, "Hi");
    await page.type("#calc-name", "9LIVES");
    const reason = await page.$eval("#calc-name-reason", (e) => (e.hidden ? "" : e.textContent));
    assert.match(reason, /starts with a capital letter/);
    await page.click("#convert-button");
    assert.equal(await page.$eval("#conversion", (section) => section.hidden), true);
  });
});

test("maths_signs_of_an_opened_document_show_in_the_editor_and_reach_the_program_once_edited", async () => {
  await WithPage(async (page) => {
    const folder = CorpusFolder();
    writeFileSync(join(folder, "signs.txt"), "x \u2264 2 \u2192 \u03C0, \u0394t\r\n");
    await (await page.$("#open-input")).uploadFile(join(folder, "signs.txt"));
    await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "signs.txt");
    assert.equal((await EditorState(page)).text, "x \u2264 2 \u2192 \u03C0, \u0394t\n");
    await page.click("#editor");
    await SelectInEditor(page, 14, 14);
    await page.keyboard.type("ok");
    const edited = "x \u2264 2 \u2192 \u03C0, \u0394t\nok";
    assert.equal((await EditorState(page)).text, edited);
    const shown = await ConvertAndDownload(page);
    assert.deepEqual(Object.keys(shown.files), ["signs.8xp"]);
    writeFileSync(join(folder, "signs.txt"), edited.replaceAll("\n", "\r\n"));
    const native = spawnSync(NATIVE, ["-q", "signs.txt"], { cwd: folder });
    assert.equal(native.status, 0, String(native.stderr));
    assert.ok(shown.files["signs.8xp"].equals(readFileSync(join(folder, "signs.8xp"))));
  });
});

// Open a document…, reached with Tab and pressed with Enter as a keyboard user does: the
// file chosen is decoded as a drop's (the encoding told by its bytes), whatever its name,
// and converts unedited as the native orlix-convert converts the same file.
const UTF16_TEXT = "\uFEFF\u0152uvre \u2264 3\r\nfin\r\n";
const OPEN_DOCUMENT_CASES = [
  { name: "windows_1252", file: "menu.txt", bytes: Buffer.from("Caf\xe9 \x80 5\r\nfin\r\n", "latin1"),
    text: "Caf\u00e9 \u20ac 5\nfin\n" },
  { name: "utf8_without_a_bom", file: "elan.txt", bytes: Buffer.from("\u00c9lan \u03c0 \u2192 x\r\n", "utf8"),
    text: "\u00c9lan \u03c0 \u2192 x\n" },
  { name: "utf16le_with_its_bom_and_no_txt_name", file: "OEUVRE", bytes: Buffer.from(UTF16_TEXT, "utf16le"),
    text: "\u0152uvre \u2264 3\nfin\n" },
  { name: "utf16be_with_its_bom", file: "be.txt", bytes: Buffer.from(UTF16_TEXT, "utf16le").swap16(),
    text: "\u0152uvre \u2264 3\nfin\n" },
];

// Presses `key` on the focused element and, when that opens a file chooser, chooses `path`
// in it; returns the chooser's mode. (The chooser is caught through a session of our own,
// set to catch it before the key is pressed.)
async function ChooseByKey(page, key, path) {
  const session = await page.createCDPSession();
  try {
    await session.send("Page.enable");
    await session.send("Page.setInterceptFileChooserDialog", { enabled: true });
    let timer;
    const opened = new Promise((resolve, reject) => {
      session.once("Page.fileChooserOpened", resolve);
      timer = setTimeout(() => reject(new Error(`${key} opened no file chooser`)), 10000);
    });
    await page.keyboard.press(key);
    const { backendNodeId, mode } = await opened.finally(() => clearTimeout(timer));
    await session.send("DOM.setFileInputFiles", { files: [path], backendNodeId });
    return mode;
  } finally {
    await session.detach();
  }
}

for (const openCase of OPEN_DOCUMENT_CASES) {
  test(`open_a_document_by_keyboard_decodes_${openCase.name}_and_converts_as_native`, async () => {
    await WithPage(async (page) => {
      const folder = CorpusFolder();
      writeFileSync(join(folder, openCase.file), openCase.bytes);
      await page.keyboard.press("Tab");
      const focused = await page.evaluateHandle(() => document.activeElement);
      const node = await page.accessibility.snapshot({ root: focused, interestingOnly: false });
      assert.deepEqual({ role: node.role, name: node.name }, { role: "button", name: "Open a document\u2026" });
      assert.equal(await ChooseByKey(page, "Enter", join(folder, openCase.file)), "selectSingle");
      await page.waitForFunction((name) => document.querySelector("#editor-label").textContent === name,
                                 { timeout: 10000 }, openCase.file);
      assert.equal((await EditorState(page)).text, openCase.text);
      const shown = await ConvertAndDownload(page);
      const native = spawnSync(NATIVE, ["-q", openCase.file], { cwd: folder });
      assert.equal(native.status, 0, String(native.stderr));
      const program = `${openCase.file.replace(/\.txt$/, "")}.8xp`;
      assert.deepEqual(Object.keys(shown.files), [program]);
      assert.ok(shown.files[program].equals(readFileSync(join(folder, program))));
    });
  });
}

test("section_headings_and_labels_are_the_desktop_menus_own_texts", async () => {
  await WithPage(async (page) => {
    const texts = await page.evaluate(() => Object.fromEntries(
      ["file-heading", "functions-heading", "convert-heading", "center-button", "inverse-button",
       "insert-image-button", "convert-button"].map((id) => [id, document.getElementById(id).textContent])));
    assert.deepEqual(texts, {
      "file-heading": "File", "functions-heading": "Fonctions", "convert-heading": "Convert",
      "center-button": "Center", "inverse-button": "Inverse", "insert-image-button": "Insert image",
      "convert-button": "Convert",
    });
    assert.equal(await page.$eval("#convert-form legend", (e) => e.textContent), "Option");
  });
});

// Makes the conversion worker's browser refuse the engine more memory (as a browser short
// of it does) until AllowMemory: from the start, or once the run has said its first
// position, the memory it has then taken up to its last bytes. The worker is the page's,
// made when the page loaded.
async function RefuseMemory(page, from) {
  const [worker] = page.workers();
  await worker.evaluate((from) => {
    self.memoryRefused = true;
    let running = from === "start";
    let engine = null;
    const make = self.OrlixEngine;
    self.OrlixEngine = (settings) => {
      engine = settings;
      return make(settings);
    };
    const post = self.postMessage.bind(self);
    self.postMessage = (message, transfer) => {
      if (message?.type === "position" && !running) {
        running = true;
        for (let size = 1 << 24; size >= 8;) {
          if (engine._malloc(size) === 0) size >>= 1;
        }
      }
      return post(message, transfer);
    };
    const grow = WebAssembly.Memory.prototype.grow;
    WebAssembly.Memory.prototype.grow = function (pages) {
      if (self.memoryRefused && running) throw new RangeError("WebAssembly.Memory.grow(): Maximum memory size exceeded");
      return grow.call(this, pages);
    };
  }, from);
}

async function AllowMemory(page) {
  const [worker] = page.workers();
  await worker.evaluate(() => { self.memoryRefused = false; });
}

// A new text typed over the document, converted: the page converts again as native.
async function ConvertsAgain(page, folder) {
  await page.$eval("#editor", (editor) => {
    editor.value = "";
    editor.dispatchEvent(new Event("input"));
  });
  await TypeDocument(page, "Again");
  const again = await ConvertAndDownload(page);
  assert.equal(again.status, "0");
  const program = Object.keys(again.files)[0];
  writeFileSync(join(folder, "again.txt"), "Again");
  const native = spawnSync(NATIVE, ["-q", "-o", program, "again.txt"], { cwd: folder });
  assert.equal(native.status, 0, String(native.stderr));
  assert.ok(again.files[program].equals(readFileSync(join(folder, program))));
}

// Of text, in lines of 80 bytes.
function LargeDocument(megabytes) {
  return Buffer.from(`${"a".repeat(78)}\r\n`.repeat(megabytes * 12500), "latin1");
}

const OUT_OF_MEMORY_CASES = [
  // More than the engine's first memory holds twice.
  { name: "while_reading_the_document", from: "start", megabytes: 8, log: "" },
  { name: "during_the_run", from: "run", megabytes: 1, log: "Not enough memory for the conversion" },
];

for (const memoryCase of OUT_OF_MEMORY_CASES) {
  test(`memory_refused_${memoryCase.name}_says_so_and_the_page_converts_again`, async () => {
    await WithPage(async (page) => {
      const folder = CorpusFolder();
      writeFileSync(join(folder, "large.txt"), LargeDocument(memoryCase.megabytes));
      await (await page.$("#open-input")).uploadFile(join(folder, "large.txt"));
      await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "large.txt",
                                 { timeout: 30000 });
      await RefuseMemory(page, memoryCase.from);
      const shown = await ConvertAndDownload(page);
      assert.equal(shown.status, "2");
      assert.deepEqual(shown.files, {});
      assert.deepEqual(shown.notes, ["not enough memory to convert large.txt"]);
      if (memoryCase.log === "") assert.equal(shown.log, "");
      else assert.match(shown.log, new RegExp(memoryCase.log));
      await AllowMemory(page);
      await ConvertsAgain(page, folder);
    });
  });
}

test("an_engine_the_browser_can_not_make_fails_the_conversion_and_the_next_one_converts", async () => {
  await WithPage(async (page) => {
    const [worker] = page.workers();
    await worker.evaluate(() => {
      WebAssembly.instantiate = () => Promise.reject(new RangeError("WebAssembly.instantiate(): Out of memory"));
    });
    await TypeDocument(page, "First");
    const shown = await ConvertAndDownload(page);
    assert.equal(shown.status, "failed");
    assert.match(shown.log, /Out of memory/);
    assert.deepEqual(shown.files, {});
    // The next conversion has a worker of its own.
    await ConvertsAgain(page, CorpusFolder());
  });
});

test("a_document_dropped_with_its_picture_converts_as_native", async () => {
  await WithPage(async (page) => {
    const folder = CorpusFolder();
    const text = "Dropped <IMG:logo.gif:100%:384:fs>\r\n";
    writeFileSync(join(folder, "dropped.txt"), text);
    const files = ["dropped.txt", "logo.gif"].map((name) => ({
      name, bytes: [...readFileSync(join(folder, name))],
    }));
    await page.evaluate((given) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of given) transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction(() => document.querySelector("#editor-label").textContent === "dropped.txt");
    const shown = await ConvertAndDownload(page);
    const native = spawnSync(NATIVE, ["-q", "dropped.txt"], { cwd: folder });
    assert.equal(native.status, 0);
    assert.ok(shown.files["dropped.8xp"].equals(readFileSync(join(folder, "dropped.8xp"))));
  });
});

test("at_a_phone_s_width_nothing_is_wider_than_the_screen", async () => {
  const page = await OpenPage(browser, site, { width: 360, height: 740, isMobile: true, hasTouch: true });
  try {
    await OpenFolder(page, CorpusFolder());
    await TypeDocument(page, "A line");
    await ConvertAndDownload(page);
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth, screen: window.innerWidth,
    }));
    assert.ok(widths.page <= widths.screen, JSON.stringify(widths));
  } finally {
    await page.close();
  }
});

test("once_loaded_the_page_opens_and_converts_offline", async () => {
  const ownSite = await ServeSite();
  const page = await OpenPage(browser, ownSite);
  try {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await ownSite.close();  // the server is gone: no file of the page can be fetched
    await page.reload();
    await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
    await TypeDocument(page, "Offline");
    const shown = await ConvertAndDownload(page);
    assert.equal(shown.status, "0");
    assert.ok(shown.files["untitled.8xp"].equals(NativeProgram(CorpusFolder(), "Offline")));
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
