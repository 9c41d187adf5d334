// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "cli/notes.h"
#include "cli/screens_command.h"
#include "convert/atomic_file.h"
#include "convert/budget.h"
#include "convert/bundle.h"
#include "convert/document_file.h"
#include "convert/reader_file.h"
#include "convert/split.h"

namespace orlix::cli {

namespace {

std::string CurrentDirectory() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  return error ? std::string(".") : dir;
}

ConversionEnd Failed(int status) {
  ConversionEnd end;
  end.status = status;
  return end;
}

ConversionEnd Convert(const Options& options, ConversionFront& front,
                      const std::atomic<bool>* cancel) {
  const std::string& document = options.document;
  // A program file named after a document that is one would replace it.
  if (!options.programPath && DefaultProgramPath(document) == document) {
    front.Message(document + " would be its own program file; name one with -o");
    return Failed(2);
  }
  convert::DocumentRead read = convert::ReadDocumentFile(document);
  if (!read) {
    front.Message("cannot read " + document + ": " + read.reason);
    return Failed(2);
  }
  if (read.nulOffset) {
    front.Message("warning: " + document + " holds a NUL byte at offset " +
                  std::to_string(*read.nulOffset) + "; only the text before it is converted");
  }

  // Characters the calculator can't show, named before the run moves the text away.
  const std::string lostNote = LostCharactersNote(read.document);
  convert::ConversionRequest request;
  request.text = std::move(read.document.text);
  request.symbols = std::move(read.document.symbols);
  // A path given with -o is taken as it is, even an empty one (which can't be created).
  request.programPath = options.programPath.value_or(DefaultProgramPath(document));
  request.startDir = options.startDir.empty() ? CurrentDirectory() : options.startDir;
  request.readCutWords = [cut = options.cutWords] { return cut; };
  request.cancel = cancel;
  request.programName = options.programName;
  request.container = options.container;
  request.documentFile = read.identity;

  if (options.screensDir) {
    ConversionEnd end;
    end.status = WriteScreens(std::move(request), *options.screensDir, options.zoom, front.Log(),
                              stderr, options.split);
    if (!front.FinishLog()) front.Message("cannot print the log");
    end.cancelled = cancel != nullptr && cancel->load();
    return end;
  }

  // Notes on what the calculator will make of the program, after the log.
  std::vector<std::string> notes;
  const std::string nameRuleNote =
      options.programName ? std::string() : NameRuleNote(request.programPath);
  const convert::CalcName name = request.EffectiveName();

  const std::string programPath = request.programPath;
  // The document itself, under any name, is never replaced.
  const convert::AtomicFileOptions fileOptions = convert::ProgramFileOptions(request);
  convert::AtomicFileOpener files{fileOptions};
  request.split = options.split;
  front.RunStarts();
  const convert::ConversionOutcome outcome =
      convert::ConvertDocument(std::move(request), front.Log(), files);
  ConversionEnd end;
  end.written = {programPath};
  if (!outcome.parts.empty()) end.written.clear();
  const std::string removedNote = RemovedPartsNote(outcome);
  for (const convert::SplitPart& part : outcome.parts) end.written.push_back(part.path);
  for (const convert::SplitNote& note : outcome.notes) {
    notes.push_back(SplitNoteText(note, outcome));
  }
  // A document that fits is one program, named as without splitting.
  if (outcome.parts.empty()) {
    notes.insert(notes.begin(), nameRuleNote);
    notes.push_back(BudgetNote(name, convert::BudgetFor(outcome.contentSize)));
  }
  if (!front.FinishLog()) front.Message("cannot print the log");
  notes.push_back(DecodedAgainNote(outcome.picturesDecodedAgain));
  // Said even when quiet: files of the user's are gone.
  if (!removedNote.empty()) front.Message(removedNote);
  const convert::FileResult& created = files.LastResult();
  if (created.status == convert::FileStatus::SameAsDocument) {
    front.Message("the program file would replace the document " + document);
  } else if (created.status == convert::FileStatus::UnsafeLink) {
    front.Message(files.LastPath() + ": " + created.reason);
  }
  notes.insert(notes.begin(), lostNote);
  if (!options.quiet && !outcome.cancelled) {
    for (const std::string& note : notes) {
      if (!note.empty()) front.Note(note);
    }
  }
  if (outcome.pictureHelperMissing) {
    front.Message(
        "the picture helper could not be started, so the pictures were left out: the "
        "installation is broken (the log says why)");
  }
  if (outcome.outOfMemory) {
    front.Message(OutOfMemoryMessage(document));
    end.status = 2;
    return end;
  }
  if (outcome.cancelled) {
    end.status = 1;
    end.cancelled = true;
    return end;
  }
  if (outcome.errorCount != 0 || outcome.pictureHelperMissing) {
    end.status = 1;
    return end;
  }
  for (const std::string& path : end.written) front.Written(path);
  if (options.bundle) {
    // Beside the program file, or beside the parts, named as the program file.
    const std::string bundlePath = convert::BundlePathFor(programPath);
    const convert::BundleOutcome bundle =
        convert::WriteBundle(bundlePath, convert::DefaultReaderPath(), end.written, fileOptions);
    if (!bundle) {
      front.Message("no bundle written: " + bundle.reason);
      end.status = 1;
      return end;
    }
    front.BundleLine(convert::BundleLine(bundlePath, bundle));
    front.Written(bundlePath);
  }
  return end;
}

}  // namespace

std::string OutOfMemoryMessage(std::string_view document) {
  return "not enough memory to convert " + std::string(document);
}

ConversionEnd RunConversion(const Options& options, ConversionFront& front,
                            const std::atomic<bool>* cancel) {
  // The one place where the web build catches (its list of catching functions names
  // this one and the run's): a bad_alloc of the steps here or of the run ends here.
  try {
    return Convert(options, front, cancel);
  } catch (const std::bad_alloc&) {
    front.Message(OutOfMemoryMessage(options.document));
    return Failed(2);
  }
}

}  // namespace orlix::cli
