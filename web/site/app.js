// SPDX-License-Identifier: GPL-3.0-or-later
// Orlix Maker's page: the document in a plain editor with the tags' buttons, its pictures
// decoded by the browser, Insert image's preview, and conversions run by the engine in a
// worker, whose program files are given to download.
"use strict";

// Every file the user gave lives at WORK + its path, in the page's engine and in each
// conversion's: the document, and its pictures beside it (a folder keeps its tree).
const WORK = "/work/";
// Read no more of a document than the converter takes (16 MiB) and one byte more, so
// that the converter itself says it is too large.
const DOCUMENT_READ_LIMIT = (16 << 20) + 1;
const UNTITLED = "untitled.txt";

const $ = (id) => document.getElementById(id);

const state = {
  engine: null,  // the page's own engine: texts, documents, the preview
  texts: {},
  keyCodes: {},
  files: new Map(),      // path -> bytes, every file given
  pictures: new Map(),   // WORK + path -> {width, height, rgba} or {failed: true}
  documentPath: null,    // the document's path among the files; null: untitled
  documentBytes: null,   // as opened, converted as they are until the text is edited
  edited: false,
  worker: null,          // the worker that converts, kept between conversions
  converting: false,
  module: null,          // the engine's compiled module, which every conversion shares
};

// ---------------------------------------------------------------- start-up and texts

function FillTexts() {
  for (const element of document.querySelectorAll("[data-text]")) {
    const text = state.texts[element.dataset.text];
    if (text !== undefined) element.textContent = text;
  }
  document.title = state.texts.title;
}

// The engine's module, compiled as it arrives, or once it has when the server does not
// call it application/wasm.
async function CompileEngine() {
  try {
    return await WebAssembly.compileStreaming(fetch("orlix-engine.wasm"));
  } catch {
    const response = await fetch("orlix-engine.wasm");
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

async function Start() {
  state.module = await CompileEngine();
  state.engine = await OrlixEngine({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(state.module, imports).then((instance) => receive(instance, state.module));
      return {};
    },
    decodedPictures: state.pictures,
  });
  state.engine.FS.mkdir(WORK);
  state.texts = JSON.parse(state.engine.UTF8ToString(state.engine._orlix_texts()));
  state.keyCodes = JSON.parse(state.engine.UTF8ToString(state.engine._orlix_preview_key_codes()));
  FillTexts();
  $("loading").hidden = true;
  $("convert-button").disabled = false;
  // The worker starts now, so that the page converts offline once loaded.
  state.worker = new Worker("worker.js");
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
  document.body.dataset.ready = "true";
}

// The desktop's error box: its French message, and the converter's reason (English)
// when there is one.
function ShowError(message, reason = "") {
  const text = $("error-text");
  text.replaceChildren(message);
  if (reason !== "") {
    const detail = document.createElement("span");
    detail.lang = "en";
    detail.textContent = `\n${reason}`;
    text.append(detail);
  }
  $("error-dialog").showModal();
}

function Status(text) {
  $("file-status").textContent = text;
}

// ---------------------------------------------------------------- files

function EnginePath(path) {
  return WORK + path;
}

// Puts `bytes` at `path` in the page's engine, creating its folders.
function WriteFile(fs, path, bytes) {
  const parts = path.split("/");
  let folder = WORK.slice(0, -1);
  for (const part of parts.slice(0, -1)) {
    folder += "/" + part;
    if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
  }
  fs.writeFile(WORK + path, bytes);
}

// The path a file is kept at: its place in the folder given (without the folder's own
// name), or its name.
function PathOf(file, relative) {
  const given = relative || file.webkitRelativePath || file.name;
  const parts = given.split("/").filter((part) => part !== "" && part !== "." && part !== "..");
  return parts.length > 1 ? parts.slice(1).join("/") : parts.join("/");
}

// Decodes a picture file with the browser, as it stored it: no colour-space conversion,
// no premultiplied alpha. The pixels go to the engine's sampling as they are.
async function DecodePicture(bytes) {
  const blob = new Blob([bytes]);
  const bitmap = await createImageBitmap(blob, {
    colorSpaceConversion: "none",
    premultiplyAlpha: "none",
  });
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
    return { width: bitmap.width, height: bitmap.height, rgba: new Uint8Array(image.data.buffer) };
  } finally {
    bitmap.close();
  }
}

const HEADER = { NOT_A_PICTURE: 0, ADMISSIBLE: 1, TOO_LARGE: 2 };

// Keeps the file at `path` and, when its first bytes show a BMP, GIF, JPEG or PNG picture
// (whatever its name), decodes it. False when it is no picture.
async function AddFile(path, bytes) {
  state.files.set(path, bytes);
  WriteFile(state.engine.FS, path, bytes);
  const key = EnginePath(path);
  const header = state.engine.ccall("orlix_picture_admissible", "number", ["string"], [key]);
  if (header === HEADER.NOT_A_PICTURE) return false;
  // A file that claims a huge picture is not decoded at all; the converter says so.
  state.pictures.set(key, { failed: true });
  if (header === HEADER.ADMISSIBLE) {
    try {
      state.pictures.set(key, await DecodePicture(bytes));
    } catch {
      // The converter says what it says of a picture it can't read.
    }
  }
  return true;
}

// The paths of the pictures given.
function PicturePaths() {
  return [...state.pictures.keys()].map((key) => key.slice(WORK.length));
}

function ShowPictureList() {
  const list = $("picture-list");
  list.replaceChildren();
  for (const path of PicturePaths()) {
    const item = document.createElement("li");
    const picture = state.pictures.get(EnginePath(path));
    item.textContent = picture.width ? `${path} (${picture.width} x ${picture.height})` : path;
    list.append(item);
  }
}

// Opens the document at `path` (its bytes already kept) in the editor.
function OpenDocument(path, bytes) {
  const fs = state.engine.FS;
  WriteFile(fs, path, bytes);
  const answer = state.engine.ccall("orlix_read_document", "string", ["string"], [EnginePath(path)]);
  if (answer[0] !== "1") {
    ShowError(state.texts.openFailed, answer.slice(1));
    return;
  }
  state.documentPath = path;
  state.documentBytes = bytes;
  state.edited = false;
  $("editor").value = answer.slice(1);
  $("editor-label").textContent = path;
  $("calc-name").value = "";
  CheckName();
}

// Keeps the document file given at `path` and opens it, whatever its name: read as the
// converter reads it (Windows-1252, UTF-8 or UTF-16).
async function TakeDocument({ file, path }) {
  const bytes = new Uint8Array(await file.slice(0, DOCUMENT_READ_LIMIT).arrayBuffer());
  state.files.set(path, bytes);
  OpenDocument(path, bytes);
  Status(path);
}

// Takes files given by the folder and picture buttons or a drop: pictures are decoded and kept; a
// single document among them is opened (a .txt file, or the one file given). Of a folder
// with several documents none is: its files are kept for the one the user opens next.
async function TakeFiles(entries) {
  const documents = [];
  const adding = [];
  for (const { file, path } of entries) {
    if (/\.txt$/i.test(path)) {
      documents.push({ file, path });
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    adding.push(AddFile(path, bytes).then((picture) => {
      if (!picture && entries.length === 1) documents.push({ file, path });
    }));
  }
  await Promise.all(adding);
  ShowPictureList();
  if (documents.length === 1) {
    await TakeDocument(documents[0]);
  } else if (documents.length > 1) {
    Status(`${documents.length} documents: open the one to convert`);
  }
}

function EntriesOfInput(input) {
  return Array.from(input.files, (file) => ({ file, path: PathOf(file) }));
}

// The files of a drop, folders read through.
async function EntriesOfDrop(transfer) {
  const entries = [];
  const walk = async (entry) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      entries.push({ file, path: entry.fullPath.replace(/^\//, "") });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child);
      }
    }
  };
  const roots = [];
  for (const item of Array.from(transfer.items)) {
    if (item.kind !== "file") continue;
    const entry = item.webkitGetAsEntry?.();
    // Without an entry (a browser that gives none), the file as it is.
    if (entry) roots.push(entry);
    else if (item.getAsFile()) entries.push({ file: item.getAsFile(), path: item.getAsFile().name });
  }
  const oneFolder = roots.length === 1 && roots[0].isDirectory;
  for (const root of roots) await walk(root);
  // A folder dropped alone is the document's folder: paths start inside it.
  if (oneFolder) {
    for (const entry of entries) entry.path = entry.path.split("/").slice(1).join("/");
  }
  return entries;
}

// ---------------------------------------------------------------- the editor's tags

function Edit(insertions, selectionStart, selectionEnd) {
  const editor = $("editor");
  // From the last insertion back, so that the earlier offsets still hold.
  for (const { offset, text } of [...insertions].sort((a, b) => b.offset - a.offset)) {
    editor.setRangeText(text, offset, offset, "preserve");
  }
  editor.setSelectionRange(selectionStart, selectionEnd);
  editor.focus();
  state.edited = true;
}

// The centre tags around the selection, each on a line of its own; the wrapped text
// stays selected (as the desktop's Center).
function Center() {
  const editor = $("editor");
  const text = editor.value;
  const start = editor.selectionStart;
  const end = editor.selectionEnd;
  const opening = (start === 0 || text[start - 1] === "\n" ? "" : "\n") + state.texts.centerTag;
  const closing = state.texts.centerTag + (end === text.length || text[end] === "\n" ? "" : "\n");
  Edit([{ offset: start, text: opening }, { offset: end, text: closing }],
       start + opening.length, end + opening.length);
}

// The inverse tags around the selection; the caret right behind the opening tag.
function Inverse() {
  const editor = $("editor");
  const start = editor.selectionStart;
  const end = editor.selectionEnd;
  const tag = state.texts.inverseTag;
  Edit([{ offset: start, text: tag }, { offset: end, text: tag }],
       start + tag.length, start + tag.length);
}

// ---------------------------------------------------------------- Insert image

const KEY_ACTION = { IGNORED: 0, REDRAW: 1, CANCEL: 2, VALIDATE: 3 };

// The preview's key for a keyboard event, by the desktop preview's table.
function PreviewKeyOf(event) {
  const fromKeypad = event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD;
  switch (event.key) {
    case "ArrowUp": return "up";
    case "ArrowDown": return "down";
    case "+": return fromKeypad ? "kpPlus" : "plus";
    case "=": return "equals";
    case "-": return fromKeypad ? "kpMinus" : "minus";
    case "d": case "D": return "d";
    case "Enter": return fromKeypad ? "kpEnter" : "enter";
    case "Escape": return "escape";
    default: return null;
  }
}

function DrawPreview(height) {
  const engine = state.engine;
  const canvas = $("preview-canvas");
  canvas.height = height;
  const context = canvas.getContext("2d");
  const screen = engine.HEAPU8.subarray(engine._orlix_preview_screen(),
                                        engine._orlix_preview_screen() + 320 * height * 4);
  context.putImageData(new ImageData(new Uint8ClampedArray(screen), 320, height), 0, 0);
  const lines = JSON.parse(engine.UTF8ToString(engine._orlix_preview_lines()));
  context.font = "bold 12px Verdana, 'DejaVu Sans', sans-serif";
  context.textBaseline = "top";
  for (const line of lines) {
    context.fillStyle = `rgb(${line.rgb.join(",")})`;
    context.fillText(line.text, line.x, line.y);
  }
  // The value lines, for screen readers.
  $("preview-values").textContent = lines.slice(-3).map((line) => line.text).join(". ");
  canvas.setAttribute("aria-label", lines.map((line) => line.text).join(". "));
}

const preview = { height: 0, selection: null };

function OpenPreview(path) {
  const engine = state.engine;
  const height = engine.ccall("orlix_preview_open", "number", ["string", "string"],
                              [EnginePath(path), path]);
  if (height === 0) {
    $("preview-dialog").close();
    ShowError(state.texts.loadFailed);
    return;
  }
  preview.height = height;
  $("preview-choose").hidden = true;
  DrawPreview(height);
  $("preview-canvas").focus();
}

function PreviewKey(name, shift) {
  const engine = state.engine;
  const action = engine._orlix_preview_key(state.keyCodes[name], shift ? 1 : 0);
  if (action === KEY_ACTION.REDRAW) {
    DrawPreview(preview.height);
  } else if (action === KEY_ACTION.VALIDATE) {
    const tag = engine.UTF8ToString(engine._orlix_preview_tag());
    ClosePreview();
    // The tag goes in front of the selection, which stays; the caret right behind it.
    const at = preview.selection.start;
    const editor = $("editor");
    editor.value = editor.value.slice(0, at) + tag + editor.value.slice(at);
    editor.setSelectionRange(at + tag.length, at + tag.length);
    editor.focus();
    state.edited = true;
  } else if (action === KEY_ACTION.CANCEL) {
    ClosePreview();
    $("editor").focus();
  }
}

function ClosePreview() {
  state.engine._orlix_preview_close();
  if ($("preview-dialog").open) $("preview-dialog").close();
}

function InsertImage() {
  const editor = $("editor");
  preview.selection = { start: editor.selectionStart, end: editor.selectionEnd };
  const choose = $("preview-picture");
  choose.replaceChildren();
  for (const path of PicturePaths()) {
    const option = document.createElement("option");
    option.value = option.textContent = path;
    choose.append(option);
  }
  if (choose.options.length === 0) {
    // No picture yet: ask for one, then come back here.
    $("pictures-input").dataset.thenInsert = "true";
    $("pictures-input").click();
    return;
  }
  $("preview-choose").hidden = false;
  $("preview-canvas").height = 0;
  $("preview-dialog").showModal();
  choose.focus();
}

// ---------------------------------------------------------------- converting

// The document's bytes for the converter: as opened, or the editor's text as UTF-8 with
// CR LF line breaks, which the converter reads as the desktop's editor hands it over.
function DocumentBytes() {
  if (state.documentBytes !== null && !state.edited) return state.documentBytes;
  return new TextEncoder().encode($("editor").value.replace(/\r?\n/g, "\r\n"));
}

function ConversionArguments(documentPath) {
  const args = [];
  if (!$("never-cut").checked) args.push("--cut-words");
  const name = $("calc-name").value.trim();
  if (name !== "") args.push("--name", name);
  if ($("split").checked) args.push("--split");
  // The bundle is in the TI-83 Plus form, as the desktop's File form has it.
  const form = $("container").value;
  if (form === "ti83plus" || form === "bundle") args.push("--container", "ti83plus");
  if (form === "bundle") args.push("--bundle");
  args.push("--", documentPath);
  return args;
}

function CheckName() {
  const name = $("calc-name").value.trim();
  const reason = $("calc-name-reason");
  reason.hidden = true;
  if (name === "") return true;
  // Asked of the engine by the same rule the command line uses.
  const answer = state.engine.ccall("orlix_check_name", "string", ["string"], [name]);
  reason.textContent = answer;
  reason.hidden = answer === "";
  return answer === "";
}

// The log's pieces are shown once a frame, however many come.
const logShown = { pending: "", frame: 0 };

function ShowPendingLog() {
  logShown.frame = 0;
  const log = $("log");
  log.value += logShown.pending.replace(/\r\n?/g, "\n");
  logShown.pending = "";
  log.scrollTop = log.scrollHeight;
}

function AppendLog(piece) {
  logShown.pending += piece;
  if (logShown.frame === 0) logShown.frame = requestAnimationFrame(ShowPendingLog);
}

// Everything received is shown, before the run's end is.
function FlushLog() {
  if (logShown.frame !== 0) cancelAnimationFrame(logShown.frame);
  ShowPendingLog();
}

function Finish() {
  FlushLog();
  state.converting = false;
  $("stop-button").hidden = true;
  $("convert-button").disabled = false;
  document.body.dataset.converting = "false";
}

function ShowDownloads(files) {
  const downloads = $("downloads");
  downloads.replaceChildren();
  for (const { name, bytes } of files) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    link.textContent = `${name} (${bytes.length} ${state.texts["8"]})`;
    downloads.append(link);
  }
}

function Convert(event) {
  event.preventDefault();
  if (state.converting || !CheckName()) return;
  const documentPath = state.documentPath ?? UNTITLED;
  const files = [];
  for (const [path, bytes] of state.files) {
    if (path !== documentPath) files.push({ path, bytes });
  }
  files.push({ path: documentPath, bytes: DocumentBytes() });
  const pictures = [];
  for (const [path, picture] of state.pictures) {
    if (picture.width) pictures.push({ path, ...picture });
  }
  $("conversion").hidden = false;
  if (logShown.frame !== 0) cancelAnimationFrame(logShown.frame);
  logShown.frame = 0;
  logShown.pending = "";
  $("log").value = "";
  $("progress").value = 0;
  $("notes").replaceChildren();
  $("downloads").replaceChildren();
  $("stop-button").hidden = false;
  $("convert-button").disabled = true;
  document.body.dataset.converting = "true";
  delete document.body.dataset.status;
  $("conversion").scrollIntoView({ block: "nearest" });

  const started = performance.now();
  if (state.worker === null) state.worker = new Worker("worker.js");
  const worker = state.worker;
  state.converting = true;
  const logText = new TextDecoder();
  // The worker failed: what it said is shown, and the next conversion gets a new one.
  const failed = (message) => {
    AppendLog(`\n${message}\n`);
    document.body.dataset.status = "failed";
    worker.terminate();
    state.worker = null;
    Finish();
  };
  worker.onmessage = ({ data }) => {
    switch (data.type) {
      case "log": AppendLog(logText.decode(data.bytes, { stream: true })); break;
      case "position": $("progress").value = data.position; break;
      case "note": {
        const item = document.createElement("li");
        item.textContent = data.text;
        $("notes").append(item);
        break;
      }
      case "done":
        ShowDownloads(data.files);
        document.body.dataset.status = String(data.status);
        // For the benchmark: the engine's call, and the conversion run within it.
        document.body.dataset.engineMilliseconds = String(data.milliseconds);
        document.body.dataset.runMilliseconds = String(data.runMilliseconds);
        document.body.dataset.pageMilliseconds = String(performance.now() - started);
        Finish();
        if (data.files.length > 0) $("downloads").querySelector("a").focus();
        break;
      case "failed": failed(data.message); break;
    }
  };
  worker.onerror = (error) => failed(error.message);
  worker.postMessage({ module: state.module, workFolder: WORK, files, pictures,
                       args: ConversionArguments(documentPath) });
}

// Stops the conversion running, if the user agrees; nothing of it is kept.
function Stop() {
  if (!state.converting) return true;
  if (!window.confirm(state.texts.stopConversion)) return false;
  state.worker.terminate();
  state.worker = null;
  AppendLog(`\n${state.texts["37"]}\n`);
  document.body.dataset.status = "cancelled";
  Finish();
  return true;
}

// ---------------------------------------------------------------- wiring

function Wire() {
  // Open a document…: the one file chosen is the document, even one not named .txt.
  $("open-input").addEventListener("change", async (event) => {
    const [entry] = EntriesOfInput(event.target);
    event.target.value = "";
    if (entry) await TakeDocument(entry);
  });
  $("folder-input").addEventListener("change", async (event) => {
    await TakeFiles(EntriesOfInput(event.target));
    event.target.value = "";
  });
  $("pictures-input").addEventListener("change", async (event) => {
    const input = event.target;
    const entries = Array.from(input.files, (file) => ({ file, path: file.name }));
    await TakeFiles(entries);
    input.value = "";
    if (input.dataset.thenInsert === "true" && entries.length > 0) {
      delete input.dataset.thenInsert;
      $("preview-dialog").showModal();
      OpenPreview(entries[0].path);
    }
  });
  const zone = document.body;
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    $("drop-zone").classList.add("dragging");
  });
  zone.addEventListener("dragleave", () => $("drop-zone").classList.remove("dragging"));
  zone.addEventListener("drop", async (event) => {
    event.preventDefault();
    $("drop-zone").classList.remove("dragging");
    await TakeFiles(await EntriesOfDrop(event.dataTransfer));
  });
  $("editor").addEventListener("input", () => { state.edited = true; });
  $("center-button").addEventListener("click", Center);
  $("inverse-button").addEventListener("click", Inverse);
  $("insert-image-button").addEventListener("click", InsertImage);
  $("preview-open").addEventListener("click", () => OpenPreview($("preview-picture").value));
  $("preview-choose-cancel").addEventListener("click", () => {
    $("preview-dialog").close();
    $("editor").focus();
  });
  $("preview-canvas").addEventListener("keydown", (event) => {
    const name = PreviewKeyOf(event);
    if (name === null) return;
    event.preventDefault();
    PreviewKey(name, event.shiftKey);
  });
  for (const button of document.querySelectorAll(".preview-keys button")) {
    button.addEventListener("click", (event) =>
      PreviewKey(button.dataset.key, event.shiftKey || button.dataset.shift === "true"));
  }
  // Esc in the dialog is the preview's own key, not the dialog's.
  $("preview-dialog").addEventListener("cancel", (event) => {
    event.preventDefault();
    if ($("preview-choose").hidden) PreviewKey("escape", false);
    else $("preview-dialog").close();
  });
  $("calc-name").addEventListener("input", CheckName);
  $("convert-form").addEventListener("submit", Convert);
  $("stop-button").addEventListener("click", Stop);
  $("close-button").addEventListener("click", () => {
    if (Stop()) $("conversion").hidden = true;
  });
}

Wire();
Start().catch((error) => {
  $("loading").textContent = `The converter could not start: ${error}`;
});
