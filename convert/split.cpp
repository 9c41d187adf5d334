#include "convert/split.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "convert/container.h"
#include "convert/log_entries.h"
#include "convert/picture_tag.h"
#include "convert/run_pictures.h"
#include "convert/run_state.h"
#include "convert/text_tags.h"
#include "resources/string_table.h"

namespace orlix::convert {

namespace {

namespace ids = resources::ids;
namespace fs = std::filesystem;

// The variable's header and data around the content: what the size entry adds.
constexpr std::int32_t SIZE_OVERHEAD = DATA_OVERHEAD - 4;
// Room kept in each part for the markers carried across its cuts: a centre and an
// inverse marker re-opened at its start, a line end, an inverse and a centre marker at
// its end.
constexpr std::int32_t MARKER_ROOM = 5;

// The reader's state at a place of the stream: the passages it is inside.
struct ReaderState {
  bool centred = false;
  bool inverse = false;
};

// A place where the stream may be cut, and what the reader is inside there.
struct Cut {
  std::int64_t offset = -1;  // stream bytes before the cut; -1: none
  ReaderState state;
  std::optional<SplitNote::Kind> note;
  bool Found() const { return offset >= 0; }
};

// Kinds of line end, in the order of preference for a cut.
enum LineEndKind { EMPTY_LINE, CENTRED_LINE, ANY_LINE, LINE_END_KINDS };

// Watches the sizing pass and decides the cuts, front to back: when a step would take
// a part past its room, the part is cut at the best place seen since it began. Most
// steps only move a few numbers; the search runs at the cuts.
class CutPlanner final : public StepObserver {
 public:
  explicit CutPlanner(std::int32_t room) : room_(room) {}

  void Step(RunState& state, std::int32_t start) override {
    const std::uint8_t* text = state.text;
    const std::int64_t begin = offset_;
    const std::int64_t end = state.contentSize;
    offset_ = end;
    const std::uint8_t first = text[start];
    bool lineEnd = false;
    int kind = ANY_LINE;
    if (first == '\r') {
      lineEnd = true;
      kind = atLineStart_                                   ? EMPTY_LINE
             : MatchText(text + state.position, CENTER_TAG) ? CENTRED_LINE
                                                            : ANY_LINE;
    } else if (first == '<') {
      Tag(state, start, lineEnd, kind);
    } else {
      runs_.push_back({start, begin, state.position - start});
    }
    if (end - partStart_ > room_) [[unlikely]] {
      Overflow(text, end);
    }
    boundary_ = {end, reader_};
    if (lineEnd) {
      lineEnds_[kind] = {end, reader_};
      runs_.clear();
    }
    atLineStart_ = lineEnd;
  }

  const std::vector<Cut>& Cuts() const { return cuts_; }

 private:
  struct Place {
    std::int64_t offset = -1;  // -1: none
    ReaderState state;
  };
  // A plain run of the current line: its text position, stream offset and length (one
  // byte for each character).
  struct Run {
    std::int32_t start;
    std::int64_t offset;
    std::int32_t length;
  };

  void Tag(const RunState& state, std::int32_t start, bool& lineEnd, int& kind) {
    const std::uint8_t* at = state.text + start;
    const std::uint8_t emitted = state.lastByte;
    const std::int32_t consumed = state.position - start;
    if (emitted == MARK_CENTER && MatchText(at, CENTER_TAG)) {
      reader_.centred = !reader_.centred;
      // A closing tag that took the CR LF after it ends a centred line.
      if (consumed == static_cast<std::int32_t>(CENTER_TAG.size()) + 2) {
        lineEnd = true;
        kind = CENTRED_LINE;
      }
    } else if (emitted == MARK_INVERSE && MatchText(at, INVERSE_TAG)) {
      reader_.inverse = !reader_.inverse;
    } else if (consumed > 1 && MatchText(at, HEX_TAG_OPENING)) {
      // The reader takes a hex tag's byte for the marker it equals.
      if (emitted == MARK_CENTER) reader_.centred = !reader_.centred;
      if (emitted == MARK_INVERSE) reader_.inverse = !reader_.inverse;
    }
  }

  // The step that ended at `end` took the part past its room: cut, as often as needed.
  void Overflow(const std::uint8_t* text, std::int64_t end) {
    while (end - partStart_ > room_) {
      const Cut cut = ChooseCut(text, end);
      cuts_.push_back(cut);
      partStart_ = cut.offset;
      for (Place& place : lineEnds_) {
        if (place.offset <= partStart_) place = {};
      }
      if (boundary_.offset <= partStart_) boundary_ = {};
    }
  }

  Cut ChooseCut(const std::uint8_t* text, std::int64_t end) const {
    const std::int64_t limit = partStart_ + room_;
    // Line ends: the preferred kind among those in the second half of the part, so that
    // a blank line near its start does not make a tiny part; else any.
    for (const std::int64_t from : {partStart_ + room_ / 2, partStart_ + 1}) {
      for (const Place& place : lineEnds_) {
        if (place.offset >= from && place.offset <= limit) return {place.offset, place.state, {}};
      }
    }
    // No line end: the last space of this line before the limit; a space is one byte,
    // so its place in a run gives its place in the stream.
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
      if (run->offset >= limit) continue;
      const auto fit =
          static_cast<std::size_t>(std::min<std::int64_t>(limit - run->offset, run->length));
      const void* space = memrchr(text + run->start, ' ', fit);
      if (space == nullptr) continue;
      const std::int64_t after =
          run->offset + (static_cast<const std::uint8_t*>(space) - (text + run->start)) + 1;
      if (after <= partStart_) break;
      return {after, reader_, SplitNote::Kind::CutInLine};
    }
    // No space either: between two characters of a run, or after the step before this.
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
      const std::int64_t runEnd = run->offset + run->length;
      const std::int64_t cut = std::min(limit, runEnd);
      if (cut > run->offset && cut > partStart_ && cut < end) {
        return {cut, reader_, SplitNote::Kind::CutInWord};
      }
      if (runEnd <= partStart_) break;
    }
    if (boundary_.offset > partStart_ && boundary_.offset <= limit) {
      return {boundary_.offset, boundary_.state, SplitNote::Kind::CutInWord};
    }
    // The step alone is larger than a part (a picture, which toggles no passage): it
    // becomes a part of its own.
    if (boundary_.offset > partStart_) return {boundary_.offset, reader_, {}};
    return {end, reader_, {}};
  }

  std::int32_t room_;
  std::int64_t offset_ = 0;
  std::int64_t partStart_ = 0;
  bool atLineStart_ = true;
  ReaderState reader_;
  Place lineEnds_[LINE_END_KINDS];
  Place boundary_;
  std::vector<Run> runs_;
  std::vector<Cut> cuts_;
};

// Keeps the writing pass's content in memory.
class MemoryWriter final : public ByteWriter {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<std::uint8_t> data;
};

// Keeps what the writing pass reports, each with the stream offset of the step that
// reported it, so that each part's log entries follow its own file creation entry.
class ReportRecorder final : public ConversionSink, public StepObserver {
 public:
  struct Report {
    std::int64_t offset = 0;
    std::string piece;  // a log piece, or empty for a progress step
    int position = 0;
    std::int32_t warnings = 0;  // warnings counted up to here
  };

  explicit ReportRecorder(const ProgramWriter& writer) : writer_(writer) {}
  void LogAppend(std::string_view piece) override {
    reports.push_back({stepStart_, std::string(piece), 0, warnings_});
  }
  void SetPos(int position) override { reports.push_back({stepStart_, {}, position, warnings_}); }
  void Step(RunState& state, std::int32_t) override {
    stepStart_ = static_cast<std::int64_t>(writer_.Position());
    warnings_ = state.warningCount;
  }

  std::vector<Report> reports;

 private:
  const ProgramWriter& writer_;
  std::int64_t stepStart_ = 0;
  std::int32_t warnings_ = 0;
};

std::string Folder(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

// Replaces the part files together: existing files are kept under a hidden name until
// every part is in place, and put back when one can't be.
class PartSet {
 public:
  PartSet() = default;
  PartSet(const PartSet&) = delete;
  PartSet& operator=(const PartSet&) = delete;
  ~PartSet() { Release(); }

  bool Add(const std::string& path) {
    Entry entry{path, path, {}};
    std::error_code error;
    const fs::file_status link = fs::symlink_status(path, error);
    if (fs::is_symlink(link)) entry.target = fs::weakly_canonical(path, error).string();
    if (error && link.type() != fs::file_type::not_found) return false;
    error.clear();
    if (fs::exists(entry.target, error)) {
      const fs::path target(entry.target);
      entry.backup = (target.parent_path() /
                      (".orlix-keep." + std::to_string(::getpid()) + "." +
                       std::to_string(entries_.size()) + "." + target.filename().string()))
                         .string();
      fs::remove(entry.backup, error);
      fs::create_hard_link(entry.target, entry.backup, error);
      if (error) {
        error.clear();
        fs::copy_file(entry.target, entry.backup, fs::copy_options::overwrite_existing, error);
      }
      if (error) {
        entry.backup.clear();
        entries_.push_back(entry);
        Release();
        return false;
      }
    }
    entries_.push_back(entry);
    return true;
  }

  // Puts back what the first `committed` parts replaced.
  void Restore(std::size_t committed) {
    std::error_code error;
    for (std::size_t i = 0; i < committed && i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      if (entry.backup.empty()) {
        fs::remove(entry.target, error);
      } else {
        fs::rename(entry.backup, entry.target, error);
      }
    }
    Release();
  }

  // Drops the kept copies.
  void Release() {
    std::error_code error;
    for (const Entry& entry : entries_) {
      if (!entry.backup.empty()) fs::remove(entry.backup, error);
    }
    entries_.clear();
  }

 private:
  struct Entry {
    std::string path;
    std::string target;  // the file a symlink leads to, else the path
    std::string backup;  // empty: there was no file
  };
  std::vector<Entry> entries_;
};

}  // namespace

std::vector<CalcName> PartNames(const CalcName& base, std::size_t count) {
  const std::size_t digits = std::to_string(count).size();
  const std::size_t kept = std::min(CalcNameLength(base), CALC_NAME_MAX - digits);
  std::vector<CalcName> names;
  for (std::size_t k = 1; k <= count; ++k) {
    CalcName name{};
    std::copy_n(base.begin(), kept, name.begin());
    const std::string number = std::to_string(k);
    std::copy(number.begin(), number.end(), name.begin() + static_cast<std::ptrdiff_t>(kept));
    names.push_back(name);
  }
  return names;
}

namespace {

// The split run itself; `files` are the caller's, so that a run that fails on memory can
// still throw its temporary files away.
SplitOutcome SplitRun(ConversionRequest& request, std::int32_t largestProgram, ConversionSink& sink,
                      ProgramFileOpener& opener, std::vector<std::unique_ptr<ProgramFile>>& files) {
  SplitOutcome outcome;
  const std::int32_t largest = largestProgram > 0 ? largestProgram : LARGEST_RUNNABLE_SIZE;
  const std::size_t length = request.text.size();
  if (length > static_cast<std::size_t>(INT32_MAX) - TEXT_PADDING) {
    outcome.conversion = ConvertDocument(std::move(request), sink, opener);
    return outcome;
  }

  // The sizing pass decides the cuts; the writing pass keeps the content in memory.
  std::string text = request.text;
  text.append(TEXT_PADDING, '\0');
  PictureTags pictures(request.pictureDecoder, request.pictureDecodingBudget);
  NullSink quiet;
  RunState state;
  state.cancel = request.cancel;
  state.text = reinterpret_cast<const std::uint8_t*>(text.data());
  state.length = static_cast<std::int32_t>(length);
  state.startDir = request.startDir;
  state.sink = &quiet;
  state.pictures = &pictures;
  state.wholeDocumentLimit = false;
  CutPlanner planner(largest - SIZE_OVERHEAD - MARKER_ROOM);
  state.steps = &planner;
  state.pass = Pass::Sizing;
  ScanText(state);
  if (!state.cancelled && state.contentSize + SIZE_OVERHEAD <= largest) {
    // It fits: one program file, as without splitting.
    outcome.conversion = ConvertDocument(std::move(request), sink, opener);
    return outcome;
  }

  ConversionOutcome& conversion = outcome.conversion;
  conversion.contentSize = state.contentSize;
  LogStart(sink);
  const auto finish = [&](std::int32_t errors, std::int32_t warnings) {
    conversion.errorCount = errors;
    conversion.warningCount = warnings;
    if (errors > 0) {
      outcome.parts.clear();
      outcome.notes.clear();
    }
    LogSummary(sink, errors, warnings);
    sink.SetPos(PROGRESS_DONE);
    return outcome;
  };
  if (state.cancelled) {
    conversion.cancelled = true;
    LogFileError(sink, request.programPath, ids::CONVERSION_CANCELLED);
    return finish(1, 0);
  }

  MemoryWriter memory;
  ProgramWriter content(memory);
  ReportRecorder recorder(content);
  state.sink = &recorder;
  state.steps = &recorder;
  state.writer = &content;
  state.pass = Pass::Writing;
  ScanText(state);
  content.Flush();
  if (state.cancelled) {
    conversion.cancelled = true;
    LogFileError(sink, request.programPath, ids::CONVERSION_CANCELLED);
    return finish(1, 0);
  }
  const std::vector<std::uint8_t>& stream = memory.data;

  // The parts and their names.
  // A cut after the last byte (a picture too large for a part, at the end) cuts nothing.
  std::vector<Cut> cuts = planner.Cuts();
  while (!cuts.empty() && cuts.back().offset >= static_cast<std::int64_t>(stream.size())) {
    cuts.pop_back();
  }
  CalcName base = request.programName.value_or(ProgramNameFromPath(request.programPath));
  if (!request.programName && !CheckCalcName(base)) {
    base = NearestValidName(BaseNameFromPath(request.programPath));
  }
  const std::vector<CalcName> names = PartNames(base, cuts.size() + 1);
  const std::string folder = Folder(request.programPath);
  const bool cutWords = request.readCutWords && request.readCutWords();

  const auto discardAll = [&] {
    for (std::unique_ptr<ProgramFile>& file : files) file->Discard();
  };
  std::size_t report = 0;
  std::int32_t warningsLogged = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::int64_t from = k == 0 ? 0 : cuts[k - 1].offset;
    const std::int64_t to =
        k < cuts.size() ? cuts[k].offset : static_cast<std::int64_t>(stream.size());
    const ReaderState opened = k == 0 ? ReaderState{} : cuts[k - 1].state;
    const ReaderState open = k < cuts.size() ? cuts[k].state : ReaderState{};
    if (k < cuts.size() && cuts[k].note) {
      outcome.notes.push_back({*cuts[k].note, static_cast<std::int32_t>(k + 1)});
    }

    std::vector<std::uint8_t> head;
    if (opened.centred) head.push_back(MARK_CENTER);
    if (opened.inverse) head.push_back(MARK_INVERSE);
    std::vector<std::uint8_t> tail;
    std::uint8_t last = to > from ? stream[static_cast<std::size_t>(to - 1)]
                                  : (head.empty() ? MARK_END : head.back());
    if (open.inverse) {
      tail.push_back(MARK_INVERSE);
      last = MARK_INVERSE;
    }
    if (open.centred) {
      // A centre marker starts a line of the stream.
      if (last != MARK_NEWLINE) tail.push_back(MARK_NEWLINE);
      tail.push_back(MARK_CENTER);
    }

    SplitPart part;
    part.name = names[k];
    part.path = folder + CalcNameText(names[k]) + ".8xp";
    part.contentSize = static_cast<std::int32_t>(head.size() + tail.size() + (to - from));
    if (part.contentSize + SIZE_OVERHEAD > largest) {
      const bool noted =
          std::any_of(outcome.notes.begin(), outcome.notes.end(), [&](const SplitNote& note) {
            return note.part == static_cast<std::int32_t>(k + 1) &&
                   note.kind == SplitNote::Kind::PartTooLarge;
          });
      if (!noted)
        outcome.notes.push_back({SplitNote::Kind::PartTooLarge, static_cast<std::int32_t>(k + 1)});
    }

    std::unique_ptr<ProgramFile> file = opener.Create(part.path);
    if (!file) {
      discardAll();
      LogFileError(sink, part.path, ids::FILE_CREATION_IMPOSSIBLE);
      return finish(1, warningsLogged);
    }
    LogFileCreated(sink, part.path);
    if (k == 0) sink.SetPos(PROGRESS_FILE_CREATED);
    LogSize(sink, part.contentSize + SIZE_OVERHEAD);
    if (k == 0) sink.SetPos(PROGRESS_SIZED);
    if (DataSectionLength(request.container, part.contentSize) > MAX_DATA_LENGTH) {
      file->Discard();
      discardAll();
      LogFileError(sink, part.path, ids::DOCUMENT_TOO_LARGE);
      return finish(1, warningsLogged);
    }

    ProgramWriter writer(*file);
    WriteProgramHead(writer, {part.contentSize, part.name, cutWords, request.container});
    writer.WriteBytesSummed(head);
    writer.WriteBytesSummed(std::span(stream).subspan(static_cast<std::size_t>(from),
                                                      static_cast<std::size_t>(to - from)));
    writer.WriteBytesSummed(tail);
    WriteProgramTrailer(writer);
    const bool flushed = writer.Flush();
    files.push_back(std::move(file));
    if (!flushed) {
      discardAll();
      LogFileError(sink, part.path, ids::WRITE_FAILED);
      return finish(1, warningsLogged);
    }

    // This part's own entries, as the writing pass gave them.
    const bool lastPart = k + 1 == names.size();
    for (; report < recorder.reports.size() && (lastPart || recorder.reports[report].offset < to);
         ++report) {
      const ReportRecorder::Report& entry = recorder.reports[report];
      if (entry.piece.empty()) {
        sink.SetPos(entry.position);
      } else {
        sink.LogAppend(entry.piece);
      }
    }
    warningsLogged = lastPart
                         ? state.warningCount
                         : (report < recorder.reports.size() ? recorder.reports[report].warnings
                                                             : state.warningCount);
    outcome.parts.push_back(std::move(part));
  }

  // Every part is written: put them in place together.
  PartSet set;
  for (const SplitPart& part : outcome.parts) {
    if (!set.Add(part.path)) {
      discardAll();
      LogFileError(sink, part.path, ids::WRITE_FAILED);
      return finish(1, state.warningCount);
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!files[k]->Commit()) {
      for (std::size_t j = k; j < files.size(); ++j) files[j]->Discard();
      set.Restore(k);
      LogFileError(sink, outcome.parts[k].path, ids::WRITE_FAILED);
      return finish(1, state.warningCount);
    }
  }
  set.Release();
  for (const SplitPart& part : outcome.parts) conversion.parts.push_back(part.path);
  return finish(0, state.warningCount);
}

}  // namespace

SplitOutcome ConvertDocumentInParts(ConversionRequest request, std::int32_t largestProgram,
                                    ConversionSink& sink, ProgramFileOpener& opener) {
  std::vector<std::unique_ptr<ProgramFile>> files;
  try {
    return SplitRun(request, largestProgram, sink, opener, files);
  } catch (const std::bad_alloc&) {
    for (std::unique_ptr<ProgramFile>& file : files) file->Discard();
    files.clear();
    SplitOutcome outcome;
    outcome.conversion.errorCount = 1;
    outcome.conversion.outOfMemory = true;
    try {
      LogFileError(sink, request.programPath, ids::OUT_OF_MEMORY);
      LogSummary(sink, 1, 0);
      sink.SetPos(PROGRESS_DONE);
    } catch (const std::bad_alloc&) {
      // The outcome says it all.
    }
    return outcome;
  }
}

SplitOutcome ConvertDocumentInParts(ConversionRequest request, std::int32_t largestProgram,
                                    ConversionSink& sink) {
  AtomicFileOpener opener;
  return ConvertDocumentInParts(std::move(request), largestProgram, sink, opener);
}

}  // namespace orlix::convert
