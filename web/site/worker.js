// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions, off the page's thread, one at a time: the files and the decoded pictures
// come in, the log, the progress and the notes go out as they come, then the program
// files. Each runs in a fresh instance of the engine (its own memory and files) made from
// the module the page compiled once, whose optimised code the runs share. The page stops
// a conversion by ending this worker, and ends it too when a conversion fails here.
"use strict";
importScripts("orlix-engine.js");

async function Convert({ module, workFolder, files, pictures, args }) {
  const written = [];
  let runMilliseconds = 0;
  const decodedPictures = new Map(pictures.map(({ path, width, height, rgba }) =>
    [path, { width, height, rgba }]));
  // An instance the browser can't make (no memory for it) fails the conversion.
  let notMade;
  const failed = new Promise((_, reject) => { notMade = reject; });
  const engine = await Promise.race([failed, OrlixEngine({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), notMade);
      return {};
    },
    decodedPictures,
    onLog: (bytes) => postMessage({ type: "log", bytes }, [bytes.buffer]),
    onPosition: (position) => postMessage({ type: "position", position }),
    onNote: (text) => postMessage({ type: "note", text }),
    onFile: (path) => written.push(path),
    onRunTime: (milliseconds) => { runMilliseconds = milliseconds; },
  })]);
  const fs = engine.FS;
  const root = workFolder.slice(0, -1);
  fs.mkdir(root);
  for (const { path, bytes } of files) {
    let folder = root;
    for (const part of path.split("/").slice(0, -1)) {
      folder += "/" + part;
      if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
    }
    fs.writeFile(workFolder + path, bytes);
  }
  fs.chdir(root);
  const start = performance.now();
  const status = engine.ccall("orlix_convert", "number", ["string"], [args.join("\n")]);
  const milliseconds = performance.now() - start;
  const out = written.map((path) => ({
    name: path.slice(path.lastIndexOf("/") + 1),
    bytes: fs.readFile(path.startsWith("/") ? path : `${root}/${path}`),
  }));
  postMessage({ type: "done", status, files: out, milliseconds, runMilliseconds },
              out.map((file) => file.bytes.buffer));
}

// Whatever stops a conversion here is told to the page, which would otherwise wait for
// its end for ever.
onmessage = async ({ data }) => {
  try {
    await Convert(data);
  } catch (error) {
    postMessage({ type: "failed", message: String(error?.message ?? error) });
  }
};
