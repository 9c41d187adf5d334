// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/split.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "convert/char_map.h"
#include "convert/container.h"
#include "convert/file_set.h"
#include "convert/log_entries.h"
#include "convert/picture_tag.h"
#include "convert/run_frame.h"
#include "convert/run_pictures.h"
#include "convert/run_state.h"
#include "convert/tag_table.h"
#include "convert/text_tags.h"
#include "os/unique_fd.h"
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

// A place where the stream may be cut: its offset in the stream and position in the
// text, the stream byte before it and what the reader is inside there.
struct Cut {
  std::int64_t offset = -1;  // stream bytes before the cut; -1: none
  std::int32_t position = 0;
  std::uint8_t last = MARK_END;
  ReaderState state;
  std::optional<SplitNote::Kind> note;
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
      runs_.push_back({start, begin, state.position - start, boundary_.last, reader_});
    }
    if (end - partStart_ > room_) [[unlikely]] {
      Overflow(state, end);
    }
    // Field by field: a whole-struct copy through the stack stalls on the store.
    boundary_.offset = end;
    boundary_.position = state.position;
    boundary_.last = state.lastByte;
    boundary_.state = reader_;
    if (lineEnd) {
      lineEnds_[kind] = boundary_;
      runs_.clear();
    }
    atLineStart_ = lineEnd;
  }

  const std::vector<Cut>& Cuts() const { return cuts_; }

 private:
  struct Place {
    std::int64_t offset = -1;  // -1: none
    std::int32_t position = 0;
    std::uint8_t last = MARK_END;
    ReaderState state;
  };
  // A plain run of the current line: its text position, stream offset and length (one
  // byte for each character), the stream byte before it and what the reader is inside
  // there (tags later in the line may have changed that since).
  struct Run {
    std::int32_t start;
    std::int64_t offset;
    std::int32_t length;
    std::uint8_t before;
    ReaderState state;
  };

  // What the tag (or the plain "<") of the step from `start` did to the reader's state, as
  // the tag table says.
  void Tag(const RunState& state, std::int32_t start, bool& lineEnd, int& kind) {
    // Only a step that ended on a marker that switches a state can switch it: the tag
    // whose marker it is, or a converted tag whose byte the reader takes for the marker it
    // equals (one that is not converted is a plain "<").
    const TagOpening marking = MARKER_TAGS[state.lastByte];
    if (marking == TagOpening::None) return;
    const TagRow& row = TagRowOf(marking);
    const std::uint8_t* at = state.text + start;
    const std::int32_t consumed = state.position - start;
    const bool own = Opens(at, marking);
    if (!own && !(consumed > 1 && Opens(at, BYTE_TAG))) return;
    switch (row.effect) {
      case ReaderEffect::ToggleCentred:
        reader_.centred = !reader_.centred;
        // A closing tag that took the CR LF after it ends a centred line.
        if (own && marking == TagOpening::Center &&
            consumed == static_cast<std::int32_t>(row.opening.size()) + 2) {
          lineEnd = true;
          kind = CENTRED_LINE;
        }
        break;
      case ReaderEffect::ToggleInverse:
        reader_.inverse = !reader_.inverse;
        break;
      case ReaderEffect::None:
      case ReaderEffect::ByteAsMarker:
        break;
    }
  }

  // The step that ended at `end` took the part past its room: cut, as often as needed.
  // Kept out of Step, which runs for every step and should stay small.
  [[gnu::noinline, gnu::cold]] void Overflow(const RunState& state, std::int64_t end) {
    while (end - partStart_ > room_) {
      const Cut cut = ChooseCut(state, end);
      cuts_.push_back(cut);
      partStart_ = cut.offset;
      for (Place& place : lineEnds_) {
        if (place.offset <= partStart_) place = {};
      }
      if (boundary_.offset <= partStart_) boundary_.offset = -1;
    }
  }

  // A cut `length` characters into `run`, with the byte the writing pass gives the
  // character before it (a space is hard before a space or after a hard space).
  Cut InRun(const std::uint8_t* text, const Run& run, std::int64_t length,
            SplitNote::Kind note) const {
    const auto position = static_cast<std::int32_t>(run.start + length);
    const std::uint8_t c = text[position - 1];
    std::uint8_t last = MapCharToCalc(c);
    if (c == ' ') {
      const std::uint8_t previous = position - 1 == run.start   ? run.before
                                    : text[position - 2] == ' ' ? HARD_SPACE
                                                                : MapCharToCalc(text[position - 2]);
      if (text[position] == ' ' || previous == HARD_SPACE) last = HARD_SPACE;
    }
    return {run.offset + length, position, last, run.state, note};
  }

  static Cut At(const Place& place, const ReaderState& state,
                std::optional<SplitNote::Kind> note = {}) {
    return {place.offset, place.position, place.last, state, note};
  }

  Cut ChooseCut(const RunState& state, std::int64_t end) const {
    const std::uint8_t* text = state.text;
    const std::int64_t limit = partStart_ + room_;
    // Line ends: the preferred kind among those in the second half of the part, so that
    // a blank line near its start does not make a tiny part; else any.
    for (const std::int64_t from : {partStart_ + room_ / 2, partStart_ + 1}) {
      for (const Place& place : lineEnds_) {
        if (place.offset >= from && place.offset <= limit) return At(place, place.state);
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
      const std::int64_t length = static_cast<const std::uint8_t*>(space) - (text + run->start) + 1;
      if (run->offset + length <= partStart_) break;
      return InRun(text, *run, length, SplitNote::Kind::CutInLine);
    }
    // No space either: between two characters of a run, or after the step before this.
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
      const std::int64_t runEnd = run->offset + run->length;
      const std::int64_t cut = std::min(limit, runEnd);
      if (cut > run->offset && cut > partStart_ && cut < end) {
        return InRun(text, *run, cut - run->offset, SplitNote::Kind::CutInWord);
      }
      if (runEnd <= partStart_) break;
    }
    if (boundary_.offset > partStart_ && boundary_.offset <= limit) {
      return At(boundary_, boundary_.state, SplitNote::Kind::CutInWord);
    }
    // The step alone is larger than a part (a picture, which toggles no passage): it
    // becomes a part of its own.
    if (boundary_.offset > partStart_) return At(boundary_, boundary_.state);
    return {end, state.position, state.lastByte, reader_, {}};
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

// One part as planned from the sizing pass: its stream bytes, the markers added around
// them and where the writing pass reaches its end.
struct PartPlan {
  SplitPart part;
  std::vector<std::uint8_t> head;  // re-opens the passages the part begins inside
  std::vector<std::uint8_t> tail;  // closes those it ends inside
  std::int32_t endPosition = 0;    // text position of its end
  std::uint8_t last = MARK_END;    // the stream byte before its end
};

// Part `k` of a stream of `streamSize` bytes cut at `cuts`: its bytes, the markers that
// carry the passages across its ends, and its content size.
PartPlan PlanPart(const std::vector<Cut>& cuts, std::size_t k, std::int64_t streamSize) {
  PartPlan plan;
  const bool lastPart = k == cuts.size();
  const std::int64_t from = k == 0 ? 0 : cuts[k - 1].offset;
  const std::int64_t to = lastPart ? streamSize : cuts[k].offset;
  if (!lastPart) {
    plan.endPosition = cuts[k].position;
    plan.last = cuts[k].last;
  }
  const ReaderState opened = k == 0 ? ReaderState{} : cuts[k - 1].state;
  const ReaderState open = lastPart ? ReaderState{} : cuts[k].state;
  if (opened.centred) plan.head.push_back(MARK_CENTER);
  if (opened.inverse) plan.head.push_back(MARK_INVERSE);
  std::uint8_t last = plan.last;
  if (open.inverse) {
    plan.tail.push_back(MARK_INVERSE);
    last = MARK_INVERSE;
  }
  if (open.centred) {
    // A centre marker starts a line of the stream.
    if (last != MARK_NEWLINE) plan.tail.push_back(MARK_NEWLINE);
    plan.tail.push_back(MARK_CENTER);
  }
  plan.part.contentSize =
      static_cast<std::int32_t>(plan.head.size() + plan.tail.size() + (to - from));
  plan.part.textStart = k == 0 ? 0 : cuts[k - 1].position;
  plan.part.streamStart = from;
  plan.part.headSize = static_cast<std::int32_t>(plan.head.size());
  return plan;
}

// Writes the writing pass's content into the part files as it comes. At each cut the
// part ends (the passages it is inside closed, then its trailer) and the next begins (its
// file and log entries, its head, the passages re-opened), so each part's log entries
// follow its own file creation entry.
class PartChain final : public StepObserver {
 public:
  struct Failure {
    std::string path;
    int id = 0;
  };

  PartChain(const std::vector<PartPlan>& plans, const ConversionRequest& request, bool cutWords,
            ConversionSink& sink, ProgramFileOpener& opener,
            std::vector<std::unique_ptr<ProgramFile>>& files)
      : plans_(plans),
        request_(request),
        cutWords_(cutWords),
        sink_(sink),
        opener_(opener),
        files_(files) {}

  // Starts the first part; false on failure.
  bool Begin(RunState& state) { return Open(state); }

  // The scan reached the end of the current part.
  void Step(RunState& state, std::int32_t) override {
    if (!Close(state) || !Open(state)) state.partial.halted = true;
  }

  // Ends the last part after the scan; false on failure.
  bool End(RunState& state) { return Close(state); }

  const std::optional<Failure>& Failed() const { return failure_; }

 private:
  bool Fail(const std::string& path, int id) {
    failure_ = Failure{path, id};
    return false;
  }

  bool Open(RunState& state) {
    const PartPlan& plan = plans_[next_];
    const bool first = next_ == 0;
    std::unique_ptr<ProgramFile> file = opener_.Create(plan.part.path);
    if (!file) return Fail(plan.part.path, ids::FILE_CREATION_IMPOSSIBLE);
    files_.push_back(std::move(file));
    LogFileCreated(sink_, plan.part.path);
    // Unless the pictures of the sizing pass have moved it on already.
    if (first && state.sizingPosition == PROGRESS_FILE_CREATED) {
      sink_.SetPos(PROGRESS_FILE_CREATED);
    }
    LogSize(sink_, plan.part.contentSize + SIZE_OVERHEAD);
    if (first) sink_.SetPos(PROGRESS_SIZED);
    if (DataSectionLength(request_.container, plan.part.contentSize) > MAX_DATA_LENGTH) {
      return Fail(plan.part.path, ids::DOCUMENT_TOO_LARGE);
    }
    target_.file = files_.back().get();
    WriteProgramHead(writer_,
                     {plan.part.contentSize, plan.part.name, cutWords_, request_.container});
    contentStart_ = writer_.Position();
    writer_.WriteBytesSummed(plan.head);
    state.writer = &writer_;
    state.partial.stopAt = next_ + 1 < plans_.size() ? plan.endPosition : INT32_MAX;
    ++next_;
    return true;
  }

  bool Close(RunState& state) {
    const PartPlan& plan = plans_[next_ - 1];
    const bool last = next_ == plans_.size();
    // The writing pass reaches the cut where the sizing pass chose it, with the same byte
    // before it; else the part's size field would be wrong.
    if (!last && (state.position != plan.endPosition || state.lastByte != plan.last)) {
      return Fail(plan.part.path, ids::WRITE_FAILED);
    }
    writer_.WriteBytesSummed(plan.tail);
    if (writer_.Position() - contentStart_ != static_cast<std::uint64_t>(plan.part.contentSize)) {
      return Fail(plan.part.path, ids::WRITE_FAILED);
    }
    WriteProgramTrailer(writer_);
    if (!writer_.Flush()) return Fail(plan.part.path, ids::WRITE_FAILED);
    state.writer = nullptr;
    return true;
  }

  const std::vector<PartPlan>& plans_;
  const ConversionRequest& request_;
  bool cutWords_;
  ConversionSink& sink_;
  ProgramFileOpener& opener_;
  std::vector<std::unique_ptr<ProgramFile>>& files_;
  // One writer, and so one buffer, for every part: it writes to the current part's file
  // and its checksum starts again with each head.
  struct Target final : ByteWriter {
    bool Write(std::span<const std::uint8_t> bytes) override { return file->Write(bytes); }
    ProgramFile* file = nullptr;
  };
  Target target_;
  ProgramWriter writer_{target_};
  std::uint64_t contentStart_ = 0;
  std::size_t next_ = 0;
  std::optional<Failure> failure_;
};

std::string Folder(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

// Replaces the part files of an opener that can't stage them (a test's) one by one:
// existing files are kept under a hidden name until every part is in place, and put back
// when one can't be.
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
      entry.backup = HiddenNameBeside(entry.target);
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

// Puts the written `files` (at `paths`) in place as one set, `removals` removed with
// them; false, naming the file in `failedPath`, when that failed and all is as it was.
bool CommitParts(std::vector<std::unique_ptr<ProgramFile>>& files,
                 const std::vector<std::string>& paths, const std::vector<std::string>& removals,
                 const std::string& journal, std::string& failedPath) {
  const bool staging =
      std::all_of(files.begin(), files.end(), [](const auto& file) { return file->CanStage(); });
  if (staging) {
    FileSet set;
    set.journal = journal;
    set.removals = removals;
    for (std::size_t k = 0; k < files.size(); ++k) {
      SetFile staged;
      if (!files[k]->Stage(staged.staged, staged.target)) {
        for (std::size_t j = k + 1; j < files.size(); ++j) files[j]->Discard();
        DiscardFileSet(set);
        failedPath = paths[k];
        return false;
      }
      set.files.push_back(std::move(staged));
    }
    if (CommitFileSet(set, failedPath)) return true;
    for (std::size_t k = 0; k < set.files.size(); ++k) {
      if (set.files[k].target == failedPath) failedPath = paths[k];
    }
    return false;
  }
  PartSet set;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!set.Add(paths[k])) {
      for (auto& file : files) file->Discard();
      failedPath = paths[k];
      return false;
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!files[k]->Commit()) {
      for (std::size_t j = k; j < files.size(); ++j) files[j]->Discard();
      set.Restore(k);
      failedPath = paths[k];
      return false;
    }
  }
  set.Release();
  std::error_code error;
  for (const std::string& removal : removals) fs::remove(removal, error);
  return true;
}

// Whether the file at `path` holds a program file named `name`.
bool HoldsProgramNamed(const std::string& path, const CalcName& name) {
  const os::UniqueFd fd{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::uint8_t head[OFFSET_NAME + CALC_NAME_MAX];
  if (::pread(fd.Get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  const bool signature = std::equal(FILE_SIGNATURE.begin(), FILE_SIGNATURE.end(), head) ||
                         std::equal(PLUS_FILE_SIGNATURE.begin(), PLUS_FILE_SIGNATURE.end(), head);
  return signature && std::equal(name.begin(), name.end(), head + OFFSET_NAME);
}

// The largest part count whose parts an earlier split may have left: its part names keep
// at least four characters of a full base.
constexpr std::size_t OLD_PART_DIGITS = 4;

// The program files of an earlier split of `base` in `folder` that the set `newPaths`
// does not have: files named as PartNames names a part for some count, each holding the
// program of that name. Nothing else is taken for a part.
std::vector<std::string> OldParts(const std::string& folder, const CalcName& base,
                                  const std::vector<std::string>& newPaths) {
  std::vector<std::string> old;
  const std::size_t length = CalcNameLength(base);
  DIR* const listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return old;
  constexpr std::string_view EXTENSION = ".8xp";
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view file = entry->d_name;
    if (!file.ends_with(EXTENSION)) continue;
    const std::string path = folder + std::string(file);
    if (std::find(newPaths.begin(), newPaths.end(), path) != newPaths.end()) continue;
    // The part's number is the name's last digits; the base before it is cut so that
    // the largest number of its set fits.
    const std::string_view stem = file.substr(0, file.size() - EXTENSION.size());
    std::size_t digits = 0;
    while (digits < stem.size() &&
           std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) {
      ++digits;
    }
    if (digits == 0 || stem[stem.size() - digits] == '0') continue;
    for (std::size_t countDigits = digits; countDigits <= OLD_PART_DIGITS; ++countDigits) {
      if (countDigits >= CALC_NAME_MAX) break;
      CalcName name{};
      const std::size_t kept = std::min(length, CALC_NAME_MAX - countDigits);
      if (kept + digits > CALC_NAME_MAX) continue;
      std::copy_n(base.begin(), kept, name.begin());
      std::copy(stem.end() - static_cast<std::ptrdiff_t>(digits), stem.end(),
                name.begin() + static_cast<std::ptrdiff_t>(kept));
      if (CalcNameText(name) + std::string(EXTENSION) == file && HoldsProgramNamed(path, name)) {
        old.push_back(path);
        break;
      }
    }
  }
  ::closedir(listing);
  std::sort(old.begin(), old.end());
  return old;
}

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
// The sizing pass of a split run into parts of at most `largest` bytes in RAM, over the
// taken text of `state`: the cuts, none for a document that fits in one program. A cut
// after the last byte (a picture too large for a part, at the end) cuts nothing.
std::vector<Cut> PlanCuts(RunState& state, std::int32_t largest) {
  state.partial.wholeDocumentLimit = false;
  CutPlanner planner(largest - SIZE_OVERHEAD - MARKER_ROOM);
  state.partial.steps = &planner;
  state.pass = Pass::Sizing;
  ScanText(state);
  state.partial.steps = nullptr;
  if (state.cancelled || state.contentSize + SIZE_OVERHEAD <= largest) return {};
  std::vector<Cut> cuts = planner.Cuts();
  while (!cuts.empty() && cuts.back().offset >= state.contentSize) cuts.pop_back();
  return cuts;
}
}  // namespace

std::int32_t LargestPartSize(const std::optional<std::int32_t>& split) {
  return split.value_or(0) > 0 ? *split : LARGEST_RUNNABLE_SIZE;
}

std::vector<std::int64_t> SplitPartSizes(RunState& state, std::int32_t largest) {
  const std::vector<Cut> cuts = PlanCuts(state, largest);
  std::vector<std::int64_t> sizes;
  sizes.reserve(cuts.size() + 1);
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    sizes.push_back(PlanPart(cuts, k, state.contentSize).part.contentSize);
  }
  return sizes;
}

ConversionOutcome RunInParts(RunFrame& frame) {
  ConversionRequest& request = frame.request;
  ConversionSink& sink = frame.sink;
  RunState& state = frame.state;
  ConversionOutcome& outcome = frame.outcome;
  const std::int32_t largest = LargestPartSize(request.split);

  // The sizing pass decides the cuts and, as in a conversion whole, moves the progress on
  // as it decides the pictures; the writing pass writes the parts.
  frame.TakeText();
  std::vector<Cut> cuts = PlanCuts(state, largest);
  outcome.contentSize = state.contentSize;
  if (state.cancelled) return frame.Cancelled(0);

  // The parts, their names and sizes, from the cuts. A document that fits is one program
  // named and placed as without splitting: the pictures are not decoded again for it.
  const bool fits = state.contentSize + SIZE_OVERHEAD <= largest;
  CalcName base = request.EffectiveName();
  CalcName partBase = base;
  if (!request.programName && !CheckCalcName(base)) {
    partBase = NearestValidName(BaseNameFromPath(request.programPath));
  }
  if (!fits) base = partBase;
  const std::vector<CalcName> names =
      fits ? std::vector<CalcName>{base} : PartNames(base, cuts.size() + 1);
  const std::string folder = Folder(request.programPath);
  std::vector<PartPlan> plans(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    PartPlan& plan = plans[k] = PlanPart(cuts, k, state.contentSize);
    if (k < cuts.size() && cuts[k].note) {
      outcome.notes.push_back({*cuts[k].note, static_cast<std::int32_t>(k + 1)});
    }
    plan.part.name = names[k];
    plan.part.path = fits ? request.programPath : folder + CalcNameText(names[k]) + ".8xp";
    // Only a picture larger than a part makes one too large.
    if (plan.part.contentSize + SIZE_OVERHEAD > largest) {
      outcome.notes.push_back({SplitNote::Kind::PartTooLarge, static_cast<std::int32_t>(k + 1)});
    }
  }

  // The writing pass, straight into the part files.
  const bool cutWords = request.readCutWords && request.readCutWords();
  PartChain chain(plans, request, cutWords, sink, frame.opener, frame.files);
  state.pass = Pass::Writing;
  state.partial.stops = &chain;
  const auto failed = [&] {
    return frame.Fail(chain.Failed()->path, chain.Failed()->id, state.warningCount);
  };
  if (!chain.Begin(state)) return failed();
  ScanText(state);
  if (state.partial.halted) return failed();
  if (state.CancelRequested()) return frame.Cancelled(state.warningCount);
  if (!chain.End(state)) return failed();
  if (!fits) {
    for (PartPlan& plan : plans) outcome.parts.push_back(std::move(plan.part));
  }
  // The parts of an earlier split of this document that the new set does not have go
  // with the same commit, so that no stale text stays beside it.
  std::vector<std::string> newPaths{request.programPath};
  if (!fits) newPaths.clear();
  for (const SplitPart& part : outcome.parts) newPaths.push_back(part.path);
  if (!frame.opener.WritesFolders()) {
    // In memory: nothing to replace as a set, each part committed in its turn.
    ProgramFiles& files = frame.files;
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (files[k]->Commit()) continue;
      for (std::size_t j = k; j < files.size(); ++j) files[j]->Discard();
      LogFileError(sink, newPaths[k], ids::WRITE_FAILED);
      return frame.Finish(1, state.warningCount);
    }
    return frame.Finish(0, state.warningCount);
  }
  outcome.removedParts = OldParts(folder, partBase, newPaths);
  if (fits && outcome.removedParts.empty()) {
    if (frame.files.front()->Commit()) return frame.Finish(0, state.warningCount);
    frame.files.front()->Discard();
    LogFileError(sink, request.programPath, ids::WRITE_FAILED);
    return frame.Finish(1, state.warningCount);
  }
  std::string failedPath;
  if (!CommitParts(frame.files, newPaths, outcome.removedParts,
                   JournalPath(folder, CalcNameText(partBase)), failedPath)) {
    outcome.removedParts.clear();
    LogFileError(sink, failedPath, ids::WRITE_FAILED);
    return frame.Finish(1, state.warningCount);
  }
  return frame.Finish(0, state.warningCount);
}

}  // namespace orlix::convert
