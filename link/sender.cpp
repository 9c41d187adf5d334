// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/sender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "convert/container.h"
#include "convert/reader_file.h"
#include "link/checks.h"
#include "link/link_errors.h"
#include "link/ram_figures.h"
#include "link/reply_guard.h"

namespace orlix::link {

namespace {

// libticalcs' progress callbacks take no argument: the transfer under way on this
// thread receives them.
class Transfer;
thread_local Transfer* activeTransfer = nullptr;

class Transfer {
 public:
  Transfer(const SendRequest& request, SendReporter& reporter)
      : request_(request), reporter_(reporter) {
    update_.start = &Ignore;
    update_.stop = &Ignore;
    update_.refresh = &OnRefresh;
    update_.pbar = &OnProgress;
    update_.label = &Ignore;
    previous_ = activeTransfer;
    activeTransfer = this;
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { activeTransfer = previous_; }

  CalcUpdate* Update() { return &update_; }
  // libticalcs counts the variables it sent whole; one the calculator skipped is not.
  void ResetSentCount() { update_.cnt2 = 0; }
  int SentCount() const { return update_.cnt2; }
  bool Cancelled() const {
    return request_.cancel != nullptr && request_.cancel->load(std::memory_order_relaxed);
  }
  // Only the data packet of a variable reports progress: the others are a few bytes. A
  // variable's transfer starts at 0 and, when it ends whole, ends at 100, each figure
  // reported once. libticalcs counts DirectLink's bytes on from the variable before.
  void StartVariable() {
    update_.cnt1 = 0;
    lastPercent_ = -1;
    Report(0);
    reporting_ = true;
  }
  void StopReporting() { reporting_ = false; }
  void EndVariable() { Report(100); }

 private:
  static void Ignore() {}
  static void OnRefresh() {
    if (activeTransfer != nullptr) activeTransfer->CheckCancel();
  }
  static void OnProgress() {
    if (activeTransfer == nullptr) return;
    activeTransfer->CheckCancel();
    activeTransfer->Progress();
  }
  void CheckCancel() {
    if (Cancelled()) update_.cancel = 1;
  }
  void Progress() {
    if (!reporting_ || update_.max1 <= 0) return;
    Report(static_cast<int>(
        std::min<long long>(100, 100LL * std::max(0, update_.cnt1) / update_.max1)));
  }
  void Report(int percent) {
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    reporter_.Progress(percent);
  }

  const SendRequest& request_;
  SendReporter& reporter_;
  CalcUpdate update_{};
  Transfer* previous_ = nullptr;
  bool reporting_ = false;
  int lastPercent_ = -1;
};

struct LoadedFile {
  std::string path;
  FileContentPtr content;
  Destination destination = Destination::Ram;
};

SendOutcome Failed(std::string reason) {
  SendOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

SendOutcome Cancelled(std::string reason) {
  SendOutcome outcome = Failed(std::move(reason));
  outcome.cancelled = true;
  return outcome;
}

std::string NameBytes(const VarEntry& entry) {
  return std::string(entry.name, strnlen(entry.name, 8));
}

// A converted document starts with the launcher, which needs the reader.
bool IsOrlixDocument(const VarEntry& entry) {
  const auto& head = convert::LAUNCHER_HEAD;
  // The variable's data begins with the program's two-byte length.
  return entry.data != nullptr && entry.size >= 2 + head.size() &&
         std::equal(head.begin(), head.end(), entry.data + 2);
}

bool IsReader(const VarEntry& entry) {
  return entry.type == PROTECTED_PROGRAM_TYPE && NameBytes(entry) == READER_NAME;
}

// Reads one program file; the reason when it can't be.
std::optional<std::string> ReadProgramFile(const std::string& path, FileContentPtr& content) {
  if (!tifiles_calc_is_ti8x(tifiles_file_get_model(path.c_str()))) {
    return path + " is not a TI-83 Plus program file (.8xp).";
  }
  content.reset(tifiles_content_create_regular(CALC_NONE));
  if (!content) return "Out of memory while reading " + path + ".";
  const int error = tifiles_file_read_regular(path.c_str(), content.get());
  if (error != 0) {
    // The TI-8x reader frees the content itself when it fails.
    (void)content.release();
    const std::string text = LibraryErrorText(error);
    return "Can't read " + path + " as a calculator program file" +
           (text.empty() ? std::string(".") : ": " + text + ".");
  }
  if (content->num_entries == 0 || content->entries == nullptr) {
    return path + " holds no variable to send.";
  }
  return std::nullopt;
}

// An ORLIX on the calculator that is not ours: not a protected program, or not of our
// reader's size (every version of ours has the size the launcher copies).
bool ForeignReader(const CalculatorVariable& reader) {
  return reader.type != PROTECTED_PROGRAM_TYPE || reader.size != convert::READER_DATA_SIZE;
}

// The program `name` as the variable list gives it.
const VarEntry* FindListedVariable(GNode* vars, const std::string& name) {
  for (GNode* folder = vars != nullptr ? vars->children : nullptr; folder != nullptr;
       folder = folder->next) {
    for (GNode* node = folder->children; node != nullptr; node = node->next) {
      const auto* entry = static_cast<const VarEntry*>(node->data);
      if (entry != nullptr && entry->type == PROTECTED_PROGRAM_TYPE && NameBytes(*entry) == name) {
        return entry;
      }
    }
  }
  return nullptr;
}

// The TI-83 Plus's variable types (its OS's object types) by number.
struct VariableTypeName {
  std::uint8_t type;
  const char* name;
};
constexpr VariableTypeName VARIABLE_TYPES[] = {
    {0x00, "a real number"},
    {0x01, "a list"},
    {0x02, "a matrix"},
    {0x03, "an equation"},
    {0x04, "a string"},
    {0x07, "a picture"},
    {0x08, "a graph database"},
    {0x0C, "a complex number"},
    {0x0D, "a complex list"},
    {0x0F, "window settings"},
    {0x10, "saved window settings"},
    {0x11, "table settings"},
    {0x13, "a backup"},
    {0x14, "an application"},
    {0x15, "an application variable"},
    {0x17, "a group"},
};

// The kind and number of a variable type, for messages.
std::string VariableKind(std::uint8_t type) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  const std::string number = std::string("0x") + HEX[type >> 4] + HEX[type & 0x0F];
  for (const VariableTypeName& known : VARIABLE_TYPES) {
    if (known.type == type) return std::string(known.name) + " (type " + number + ")";
  }
  return "a variable of type " + number;
}

std::string DisplayName(const VarEntry& entry) {
  return VariableNameUtf8(CALC_TI83P, entry.name, entry.type);
}

// The models of the family that can never show an Orlix document, by the product id a
// DirectLink calculator gives (libticalcs takes the ones it does not know, as the
// TI-84 Plus T, for a TI-84 Plus) and by libticalcs' model.
struct ModelRefusal {
  std::uint8_t productId;
  CalcModel model;
  const char* text;
};
constexpr ModelRefusal MODEL_REFUSALS[] = {
    {0x0B, CALC_TI82A_USB,
     "A TI-82 Advanced can't run assembly programs, so it can't show Orlix documents."},
    {0x1B, CALC_NONE,
     "A TI-84 Plus T can't run assembly programs, so it can't show Orlix documents."},
    {0x13, CALC_TI84PCE_USB, "A TI-84 Plus CE is connected: it can't run TI-83 Plus programs."},
    {0x13, CALC_TI83PCE_USB, "A TI-84 Plus CE is connected: it can't run TI-83 Plus programs."},
    {0x0F, CALC_TI84PC_USB,
     "A TI-84 Plus C Silver Edition is connected: it can't run TI-83 Plus programs."},
    {0x0F, CALC_TI84PC,
     "A TI-84 Plus C Silver Edition is connected: it can't run TI-83 Plus programs."},
};

std::optional<std::string> RefuseModel(std::optional<std::uint8_t> productId, CalcModel model) {
  for (const ModelRefusal& refusal : MODEL_REFUSALS) {
    if (productId ? *productId == refusal.productId : model == refusal.model) {
      return std::string(refusal.text);
    }
  }
  return std::nullopt;
}

bool SupportedModel(CalcModel model) {
  return model == CALC_TI83P || model == CALC_TI84P || model == CALC_TI84P_USB;
}

std::string ModelName(CalcModel model) {
  switch (model) {
    case CALC_TI83P:
      return "TI-83 Plus";
    case CALC_TI84P:
    case CALC_TI84P_USB:
      return "TI-84 Plus";
    default:
      return ticalcs_model_to_string(model);
  }
}

CalculatorState ReadState(GNode* vars, std::uint32_t freeRam) {
  CalculatorState state;
  state.freeRam = freeRam;
  for (GNode* folder = vars != nullptr ? vars->children : nullptr; folder != nullptr;
       folder = folder->next) {
    for (GNode* node = folder->children; node != nullptr; node = node->next) {
      const auto* entry = static_cast<const VarEntry*>(node->data);
      if (entry == nullptr) continue;
      state.variables.push_back(
          {NameBytes(*entry), entry->type, entry->size, entry->attr == ATTRB_ARCHIVED});
    }
  }
  return state;
}

}  // namespace

SendOutcome TilibsBackend::Send(const SendRequest& request, SendReporter& reporter) {
  StartLinkLibraries();
  if (request.files.empty()) return Failed("No program file to send.");

  // The files first: nothing is opened for a file that can't be read.
  std::vector<LoadedFile> files;
  std::vector<std::pair<dev_t, ino_t>> identities;
  std::vector<std::pair<std::string, std::string>> namesFrom;  // program name, its file
  bool readerComesAlong = false;
  for (const std::string& path : request.files) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      return Failed(errno == ENOENT || errno == ENOTDIR
                        ? path + " does not exist."
                        : "Can't open " + path + ": " + std::strerror(errno) + ".");
    }
    if (!S_ISREG(info.st_mode)) return Failed(path + " is not a file.");
    const std::pair identity{info.st_dev, info.st_ino};
    if (std::find(identities.begin(), identities.end(), identity) != identities.end()) {
      return Failed(path + " is given twice: name each file once.");
    }
    identities.push_back(identity);
    if (::access(path.c_str(), R_OK) != 0) {
      return Failed("Can't open " + path + ": " + std::strerror(errno) + ".");
    }
    FileContentPtr content;
    if (std::optional<std::string> refusal = ReadProgramFile(path, content)) {
      return Failed(std::move(*refusal));
    }
    for (unsigned i = 0; i < content->num_entries; ++i) {
      const VarEntry& entry = *content->entries[i];
      if (entry.type != PROGRAM_TYPE && entry.type != PROTECTED_PROGRAM_TYPE) {
        return Failed(path + " holds " + VariableKind(entry.type) +
                      ", not a program: only programs (types 0x05 and 0x06) are sent.");
      }
      const std::string name = NameBytes(entry);
      for (const auto& [earlierName, earlierPath] : namesFrom) {
        if (earlierName == name) {
          std::string reason = earlierPath;
          reason.append(" and ").append(path).append(" both hold a program named ");
          reason.append(DisplayName(entry)).append(": the second would replace the first.");
          return Failed(std::move(reason));
        }
      }
      namesFrom.emplace_back(name, path);
      if (IsReader(entry)) readerComesAlong = true;
    }
    files.push_back({path, std::move(content), request.destination});
  }
  // The reader to send when the calculator lacks it: ours, or the installation is broken.
  std::optional<LoadedFile> readerFile;
  if (!request.readerFile.empty() && !readerComesAlong) {
    const std::string& path = request.readerFile;
    FileContentPtr content;
    if (::access(path.c_str(), R_OK) != 0) {
      const std::string text = "The ORLIX reader " + path + " can't be read (" +
                               std::strerror(errno) + "): reinstall orlix-maker.";
      // Offered rather than asked for: the documents can still go.
      if (!request.askBeforeReader) return Failed(text);
      reporter.Warning(text);
    }
  }
  if (!request.readerFile.empty() && !readerComesAlong &&
      ::access(request.readerFile.c_str(), R_OK) == 0) {
    const std::string& path = request.readerFile;
    FileContentPtr content;
    if (std::optional<std::string> refusal = ReadProgramFile(path, content)) {
      return Failed(*refusal + " Reinstall orlix-maker.");
    }
    const VarEntry& entry = *content->entries[0];
    if (content->num_entries != 1 || !IsReader(entry) || entry.data == nullptr ||
        !convert::IdentifyReader({entry.data, entry.size}).ours) {
      return Failed(path + " is not the ORLIX reader of Orlix Maker: reinstall orlix-maker.");
    }
    readerFile = LoadedFile{path, std::move(content), request.readerDestination};
  }

  Transfer transfer(request, reporter);
  FindResult find = finder_.Find(request.cable);
  if (!find) return Failed(find.reason);
  FoundCable& found = *find.found;
  if (!found.cable) return Failed("The link libraries could not set up the " + found.name + ".");

  // The calculator handle closes the cable when it goes, before the cable handle.
  const CablePtr cable = std::move(found.cable);
  const CalcPtr calc(ticalcs_handle_new(found.protocol));
  if (!calc) return Failed("The link libraries could not set up the calculator.");
  ticalcs_update_set(calc.get(), transfer.Update());
  const ReplyGuard guard(calc.get());
  // A refused reply reads as the library's invalid packet; the guard says why.
  const auto failed = [&guard](int error, const std::string& doing) {
    return Failed(guard.refusal() != ReplyGuard::Refusal::None ? guard.Describe(doing)
                                                               : DescribeLinkError(error, doing));
  };
  reporter.Step("Opening the " + found.name + "...");
  if (const int error = ticalcs_cable_attach(calc.get(), cable.get()); error != 0) {
    return Failed(DescribeOpenError(error, found.name));
  }

  if (const int error = ticalcs_calc_isready(calc.get()); error != 0) {
    return failed(error, "checking that the calculator is ready");
  }
  CalcInfos infos{};
  if (const int error = ticalcs_calc_get_version(calc.get(), &infos); error != 0) {
    return failed(error, "asking the calculator for its model");
  }
  const CalcModel model = (infos.mask & INFOS_CALC_MODEL) != 0 ? infos.model : found.protocol;
  if (const std::optional<std::string> refusal = RefuseModel(guard.productId(), model)) {
    return Failed(*refusal);
  }
  if (!SupportedModel(model)) {
    return Failed("The calculator is a " + ModelName(model) +
                  ": Orlix programs run on the TI-83 Plus and TI-84 Plus.");
  }
  reporter.Step("Calculator: " + ModelName(model) +
                (infos.os_version[0] != '\0' ? std::string(", OS ") + infos.os_version : ""));
  if (transfer.Cancelled()) return Cancelled("Cancelled: nothing was sent.");

  DirList dirlist;
  if (const int error = ticalcs_calc_get_dirlist(calc.get(), dirlist.Vars(), dirlist.Apps());
      error != 0) {
    return failed(error, "reading the calculator's variable list");
  }
  std::uint32_t freeRam = 0;
  const auto* tree =
      dirlist.vars() != nullptr ? static_cast<const TreeInfo*>(dirlist.vars()->data) : nullptr;
  // The list says how much is free when it has the flag; the link-port protocol fills it
  // without the flag.
  if (tree != nullptr &&
      ((tree->mem_mask & MEMORY_FREE) != 0 || found.protocol != CALC_TI84P_USB)) {
    freeRam = tree->mem_free;
  } else {
    uint32_t flash = 0;
    if (const int error = ticalcs_calc_get_memfree(calc.get(), &freeRam, &flash); error != 0) {
      return failed(error, "asking the calculator for its free memory");
    }
  }
  CalculatorState state = ReadState(dirlist.vars(), freeRam);
  reporter.Step("Free RAM: " + GroupDigits(state.freeRam) + " bytes");

  // The reader first, when it is to come and the calculator lacks it; an ORLIX that is
  // not ours is replaced only when forced and confirmed.
  bool readerGoes = false;
  if (readerFile) {
    const CalculatorVariable* onCalculator = FindProgram(state, std::string(READER_NAME));
    const std::string size = GroupDigits(convert::READER_DATA_SIZE);
    bool send = onCalculator == nullptr;
    if (onCalculator == nullptr && request.askBeforeReader && !request.force) {
      send = reporter.Confirm(
          Question::SendReader,
          "The ORLIX reader is not on the calculator. Send it too (" + size + " bytes)?");
      if (!send) {
        reporter.Warning(
            "The ORLIX reader is not sent: the calculator can't show the "
            "documents until it has it.");
      }
    }
    // One of our size is read, through the link port or DirectLink, to learn whose it is
    // and its version from its head bytes.
    bool foreign = onCalculator != nullptr && ForeignReader(*onCalculator);
    std::optional<std::uint8_t> version;
    if (onCalculator != nullptr && !foreign) {
      const VarEntry* listed = FindListedVariable(dirlist.vars(), onCalculator->name);
      FileContentPtr held(tifiles_content_create_regular(CALC_TI83P));
      if (listed == nullptr || !held) return Failed("Out of memory while reading ORLIX.");
      VarEntry asked = *listed;
      transfer.ResetSentCount();
      if (const int error = ticalcs_calc_recv_var(calc.get(), MODE_NORMAL, held.get(), &asked);
          error != 0) {
        return failed(error, "reading the ORLIX on the calculator");
      }
      const VarEntry* entry =
          held->num_entries == 1 && held->entries != nullptr ? held->entries[0] : nullptr;
      const convert::ReaderIdentity identity =
          entry != nullptr && entry->data != nullptr
              ? convert::IdentifyReader({entry->data, entry->size})
              : convert::ReaderIdentity{};
      foreign = !identity.ours;
      if (identity.ours) version = identity.version;
    }
    if (onCalculator == nullptr) {
      // Asked above, or sent as asked for.
    } else if (foreign) {
      const std::string text =
          "The calculator has a program named ORLIX that is not the Orlix Maker reader (" +
          GroupDigits(VariableRamSize(onCalculator->size)) + " bytes" +
          (onCalculator->archived ? ", archived" : "") + ").";
      if (!request.force) {
        reporter.Warning(text + " It is kept (--force replaces it with ours).");
      } else {
        send = reporter.Confirm(Question::ReplaceReader, text + " Replace it with ours?");
        if (!send) reporter.Warning(text + " It is kept.");
      }
    } else if (version && *version < convert::READER_VERSION) {
      const std::string text = "The calculator has ORLIX reader " + std::to_string(*version) +
                               ", older than the " + convert::ReaderVersionText() +
                               " of this Orlix Maker.";
      send = request.force || reporter.Confirm(Question::UpdateReader, text + " Replace it?");
      if (!send) reporter.Warning(text + " It is kept.");
    } else {
      reporter.Step("The ORLIX reader is on the calculator" +
                    std::string(onCalculator->archived ? ", in the archive." : "."));
    }
    if (send) {
      files.insert(files.begin(), std::move(*readerFile));
      readerGoes = true;
      readerComesAlong = true;
    } else if (onCalculator == nullptr) {
      readerComesAlong = true;  // answered: no question for each document
    }
  }

  // Every check for every file, before any byte of any file is sent: the documents as a
  // set first, then each program against the calculator as the ones before leave it.
  std::vector<ProgramToSend> programs;
  std::vector<Destination> destinations;
  for (const LoadedFile& file : files) {
    for (unsigned i = 0; i < file.content->num_entries; ++i) {
      const VarEntry& entry = *file.content->entries[i];
      ProgramToSend program;
      program.name = NameBytes(entry);
      program.displayName = DisplayName(entry);
      program.type = entry.type;
      program.dataSize = entry.size;
      program.document = IsOrlixDocument(entry) && !IsReader(entry);
      // The reader sent first is on the calculator when the documents are checked, its
      // room counted; one among the files, or refused, is not asked about again.
      program.needsReader = program.document && (readerGoes || !readerComesAlong);
      programs.push_back(std::move(program));
      destinations.push_back(file.destination);
    }
  }
  // The reader, when it goes, is checked first and counted in what the documents find:
  // it takes RAM to receive, and an archived reader comes back into RAM to run.
  std::vector<std::string> before;  // the programs sent to RAM ahead of this one
  const auto checkOne = [&](ProgramToSend& program,
                            Destination where) -> std::optional<SendOutcome> {
    program.after = ListNames(before);
    const CheckResult check = CheckBeforeSending(program, state, where);
    if (check.refusal) return Failed(*check.refusal);
    // Replacing the reader was decided with its own question.
    const bool decided = readerGoes && &program == &programs.front();
    for (const auto& [question, text] : check.questions) {
      if (decided) continue;
      if (request.force) {
        reporter.Warning(text);
      } else if (!reporter.Confirm(question, text)) {
        return Cancelled(text);
      }
    }
    for (const std::string& text : check.warnings) reporter.Warning(text);
    if (program.document) {
      for (const std::string& text : check.notes) reporter.Step(text);
    }
    // The next file is checked against the calculator as this one leaves it.
    const std::uint32_t size = VariableRamSize(program.dataSize);
    if (const CalculatorVariable* old = FindProgram(state, program.name); old != nullptr) {
      if (!old->archived) state.freeRam += VariableRamSize(old->size);
      std::erase_if(state.variables, [&](const CalculatorVariable& v) { return &v == old; });
    }
    if (where == Destination::Ram) {
      state.freeRam -= std::min(size, state.freeRam);
      before.push_back(program.displayName);
    }
    state.variables.push_back(
        {program.name, program.type, program.dataSize, where == Destination::Archive});
    return std::nullopt;
  };
  std::size_t first = 0;
  if (readerGoes) {
    programs.front().runChecked = true;  // it runs only as a document's reader
    if (std::optional<SendOutcome> stop = checkOne(programs.front(), destinations.front())) {
      return *stop;
    }
    first = 1;
  }
  std::vector<ProgramToSend> documents(programs.begin() + static_cast<std::ptrdiff_t>(first),
                                       programs.end());
  const CheckResult set = CheckSetBeforeSending(documents, state, request.destination);
  if (set.refusal) return Failed(*set.refusal);
  for (const std::string& text : set.warnings) reporter.Warning(text);
  for (ProgramToSend& program : documents) {
    program.partOfSet = set.isSet;
    program.runChecked = set.isSet && request.destination == Destination::Ram;
    if (std::optional<SendOutcome> stop = checkOne(program, request.destination)) return *stop;
  }
  if (transfer.Cancelled()) return Cancelled("Cancelled: nothing was sent.");

  for (LoadedFile& file : files) {
    const char* where = file.destination == Destination::Archive ? "archive" : "RAM";
    std::string names;
    std::uint32_t bytes = 0;
    for (unsigned i = 0; i < file.content->num_entries; ++i) {
      VarEntry& entry = *file.content->entries[i];
      entry.attr = file.destination == Destination::Archive ? ATTRB_ARCHIVED : ATTRB_NONE;
      entry.action = 0;
      names += (names.empty() ? "" : ", ") + DisplayName(entry);
      bytes += entry.size;
    }
    reporter.Step("Sending " + names + " (" + GroupDigits(bytes) + " bytes) to " + where + "...");
    transfer.StartVariable();
    transfer.ResetSentCount();
    const int error = ticalcs_calc_send_var(calc.get(), MODE_NORMAL, file.content.get());
    transfer.StopReporting();
    if (error != 0 && transfer.Cancelled()) {
      return Cancelled("Cancelled while sending " + names + ": send it again before running it.");
    }
    // Not our cancel: the calculator answered "exit" (a key pressed on it).
    if (error == tilibs_error::ABORT) {
      return Failed("The calculator stopped the transfer of " + names +
                    " (a key pressed on it ends a transfer): send it again and leave the "
                    "calculator on its home screen until the send ends.");
    }
    if (error != 0) return failed(error, "sending " + names);
    // The calculator may answer "skip" (libticalcs then goes on without an error), as
    // for a program of the same name that it keeps.
    if (transfer.SentCount() < static_cast<int>(file.content->num_entries)) {
      return Failed("The calculator skipped " + names +
                    " and kept what it had: delete the program of that name on the "
                    "calculator (2nd MEM, Mem Mgmt/Del) and send again.");
    }
    transfer.EndVariable();
    reporter.Step(names + " is on the calculator, in " + where + ".");
  }
  SendOutcome outcome;
  outcome.sent = true;
  return outcome;
}

}  // namespace orlix::link
