// SPDX-License-Identifier: GPL-3.0-or-later
// Sends converted documents through libticalcs and libticables to the fake TI-83 Plus.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/container.h"
#include "convert/run.h"
#include "link/checks.h"
#include "link/link_errors.h"
#include "link/loader.h"
#include "link/reply_guard.h"
#include "link/sender.h"
#include "tests/link/fake_ti83p.h"
#include "tests/link/fake_ti84p_usb.h"
#include "tests/support/test_support.h"

namespace orlix::link {
namespace {

using orlix::testing::Bytes;
using orlix::testing::ReadBytes;
using orlix::testing::TempDir;
using testing::FakeCableFinder;
using testing::FakeTi83Plus;
using testing::FakeTi84PlusUsb;
using testing::FakeUsbCableFinder;

class RecordingReporter final : public SendReporter {
 public:
  void Step(const std::string& text) override { steps.push_back(text); }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  void Progress(int percent) override { progress.push_back(percent); }
  bool Confirm(Question question, const std::string& text) override {
    questions.push_back(question);
    questionTexts.push_back(text);
    return answer;
  }
  bool answer = false;
  std::vector<std::string> steps, warnings, questionTexts;
  std::vector<int> progress;
  std::vector<Question> questions;
};

// The libraries' glib log, kept for the failure message instead of cluttering stderr.
class LogCapture {
 public:
  LogCapture() {
    previous_ = SetLibraryLogReceiver([this](const char* domain, GLogLevelFlags, const char* text) {
      lines_ += std::string(domain != nullptr ? domain : "?") + ": " + text + "\n";
    });
  }
  ~LogCapture() { SetLibraryLogReceiver(std::move(previous_)); }
  const std::string& Lines() const { return lines_; }

 private:
  LibraryLogReceiver previous_;
  std::string lines_;
};

FakeTi83Plus::Variable Reader(bool archived) {
  return {"ORLIX", 0x06, Bytes(1377, 0xC9), archived};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (Contains(text, part)) return true;
  }
  return false;
}

// RAM a program takes: its variable data and its 11-byte header (type, name, length).
std::uint32_t RamSize(const std::string& path) {
  const Bytes file = ReadBytes(path);
  return static_cast<std::uint32_t>(file[57] | file[58] << 8) + 11;
}

bool ReceivedVariableHeader(const FakeTi83Plus& fake) {
  for (const std::uint8_t command : fake.commands) {
    if (command == 0xC9) return true;  // RTS: the host asks to send a variable
  }
  return false;
}

class SendTest : public ::testing::Test {
 protected:
  // A document of about `contentSize` bytes, converted by the real converter.
  std::string Program(const std::string& name, std::size_t contentSize) {
    std::string text;
    while (text.size() < contentSize) text += "Line of the document.\r\n";
    text.resize(contentSize);
    convert::ConversionRequest request;
    request.text = text;
    request.programPath = dir_.File(name + ".8xp");
    request.startDir = dir_.Path().string();
    orlix::testing::RecordingSink sink;
    EXPECT_TRUE(convert::ConvertDocument(std::move(request), sink)) << sink.log;
    return dir_.File(name + ".8xp");
  }

  SendOutcome Send(const std::vector<std::string>& files) {
    SendRequest request = request_;
    request.files = files;
    TilibsBackend backend(finder_);
    return backend.Send(request, reporter_);
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << "Link libraries' log:\n" << log_.Lines();
  }

  TempDir dir_;
  LogCapture log_;
  FakeTi83Plus fake_;
  FakeCableFinder finder_{fake_};
  RecordingReporter reporter_;
  SendRequest request_;
};

struct Destinations {
  Destination destination;
  bool archived;
  const char* where;
};

TEST_F(SendTest, TheCalculatorHoldsTheProgramsVariableAsTheFileHasIt) {
  for (const Destinations& c : {Destinations{Destination::Ram, false, "in RAM"},
                                Destinations{Destination::Archive, true, "in archive"}}) {
    FakeTi83Plus fake;
    fake.variables = {Reader(false)};
    FakeCableFinder finder(fake);
    RecordingReporter reporter;
    const std::string path = Program("cours", 3000);
    const Bytes before = ReadBytes(path);
    SendRequest request;
    request.files = {path};
    request.destination = c.destination;
    TilibsBackend backend(finder);
    const SendOutcome outcome = backend.Send(request, reporter);

    ASSERT_TRUE(outcome) << outcome.reason;
    ASSERT_EQ(fake.stored.size(), 1u);
    const FakeTi83Plus::Variable& held = fake.stored[0];
    EXPECT_EQ(held.name, "COURS");
    EXPECT_EQ(held.type, convert::PROTECTED_PROGRAM_TYPE);
    EXPECT_EQ(held.archived, c.archived);
    // The variable's data: from the program length word to the trailer, as the file's
    // variable header gives its length.
    const std::size_t length = before[57] | before[58] << 8;
    const Bytes expected(before.begin() + 70, before.begin() + 70 + static_cast<long>(length));
    EXPECT_BYTES_EQ(expected, held.data);
    EXPECT_BYTES_EQ(before, ReadBytes(path));
    EXPECT_TRUE(AnyContains(reporter.steps, "Calculator: TI-83 Plus, OS 1.19"));
    EXPECT_TRUE(AnyContains(reporter.steps, "Free RAM: 24,000 bytes"));
    EXPECT_TRUE(AnyContains(reporter.steps, std::string("COURS is on the calculator, ") + c.where));
    EXPECT_EQ(AnyContains(reporter.steps, "unarchive it"), c.archived);
    ASSERT_FALSE(reporter.progress.empty());
    EXPECT_EQ(reporter.progress.back(), 100);
    EXPECT_TRUE(reporter.questions.empty());
    EXPECT_TRUE(reporter.warnings.empty());
  }
}

TEST_F(SendTest, ATi84PlusOnTheLinkPortIsNamedAsSuch) {
  fake_.variables = {Reader(false)};
  fake_.hardwareVersion = 2;
  ASSERT_TRUE(Send({Program("cours", 100)}));
  EXPECT_TRUE(AnyContains(reporter_.steps, "Calculator: TI-84 Plus, OS 1.19"));
}

// The reader goes first, then a large document whose data packet libticalcs reports in
// steps: each variable's progress from 0 to 100, each figure once.
TEST_F(SendTest, ProgressComesFromTheLibraryForEachVariableFrom0To100) {
  FakeTi84PlusUsb usbFake;
  FakeUsbCableFinder usbFinder(usbFake);
  const std::string path = Program("long", 16000);
  for (CableFinder* finder : std::initializer_list<CableFinder*>{&finder_, &usbFinder}) {
    SCOPED_TRACE(finder == &finder_ ? "link port" : "DirectLink");
    reporter_ = RecordingReporter{};
    SendRequest request = request_;
    request.files = {path};
    request.readerFile = ORLIX_READER_PATH;
    TilibsBackend backend(*finder);
    const SendOutcome outcome = backend.Send(request, reporter_);
    ASSERT_TRUE(outcome) << outcome.reason;
    std::vector<std::vector<int>> variables;
    for (const int percent : reporter_.progress) {
      if (percent == 0 || variables.empty()) variables.emplace_back();
      variables.back().push_back(percent);
    }
    ASSERT_EQ(variables.size(), 2u) << ::testing::PrintToString(reporter_.progress);
    EXPECT_GT(variables[1].size(), 5u) << ::testing::PrintToString(variables[1]);
    for (const std::vector<int>& progress : variables) {
      SCOPED_TRACE(::testing::PrintToString(progress));
      EXPECT_EQ(progress.front(), 0);
      EXPECT_EQ(progress.back(), 100);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      // A terminal shows each figure reported on a line of its own.
      EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
    }
  }
  EXPECT_EQ(fake_.stored.size(), 2u);
  EXPECT_EQ(usbFake.stored.size(), 2u);
  EXPECT_NE(log_.Lines().find("ticalcs"), std::string::npos)
      << "the library's log was not captured";
}

struct QuestionCase {
  const char* what;
  bool readerThere;
  bool clash;
  bool force;
  bool answer;
  std::vector<Question> asked;
  bool sent;
};

TEST_F(SendTest, AMissingReaderOrANameClashIsAskedBeforeAnyByteOfTheProgram) {
  const std::vector<QuestionCase> cases = {
      {"reader missing, answered no", false, false, false, false, {Question::ReaderMissing}, false},
      {"reader missing, answered yes", false, false, false, true, {Question::ReaderMissing}, true},
      {"reader missing, forced", false, false, true, false, {}, true},
      {"name clash, answered no", true, true, false, false, {Question::ReplaceVariable}, false},
      {"name clash, answered yes", true, true, false, true, {Question::ReplaceVariable}, true},
      {"name clash, forced", true, true, true, false, {}, true},
      {"both, answered no", false, true, false, false, {Question::ReaderMissing}, false},
  };
  const std::string path = Program("cours", 500);
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTi83Plus fake;
    if (c.readerThere) fake.variables.push_back(Reader(false));
    if (c.clash) fake.variables.push_back({"COURS", 0x05, Bytes(100, 0x11), false});
    FakeCableFinder finder(fake);
    RecordingReporter reporter;
    reporter.answer = c.answer;
    SendRequest request;
    request.files = {path};
    request.force = c.force;
    TilibsBackend backend(finder);
    const SendOutcome outcome = backend.Send(request, reporter);

    EXPECT_EQ(reporter.questions, c.asked);
    EXPECT_EQ(bool(outcome), c.sent) << outcome.reason;
    EXPECT_EQ(ReceivedVariableHeader(fake), c.sent);
    if (!c.sent) {
      EXPECT_TRUE(outcome.cancelled);
      EXPECT_FALSE(outcome.reason.empty());
    }
    // Forced, the question is still said, as a warning.
    if (c.force) {
      EXPECT_FALSE(reporter.warnings.empty());
    }
    if (c.sent && c.clash) {
      ASSERT_EQ(fake.variables.size(), 2u);
      EXPECT_EQ(fake.variables.back().data.size(), fake.stored[0].data.size());
    }
  }
}

TEST_F(SendTest, ReaderMissingSaysTheDocumentCantBeReadWithoutIt) {
  reporter_.answer = false;
  const SendOutcome outcome = Send({Program("cours", 100)});
  EXPECT_FALSE(outcome);
  ASSERT_EQ(reporter_.questionTexts.size(), 1u);
  EXPECT_TRUE(Contains(reporter_.questionTexts[0], "no ORLIX reader"));
  EXPECT_TRUE(Contains(reporter_.questionTexts[0], "COURS can't be read without it"));
}

TEST_F(SendTest, NotEnoughFreeRamToStoreIsRefusedWithTheFigures) {
  fake_.variables = {Reader(false)};
  fake_.freeRam = 2000;
  const std::string path = Program("cours", 3000);
  const SendOutcome outcome = Send({path});
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(
      Contains(outcome.reason, "COURS needs " + GroupDigits(RamSize(path)) + " bytes of free RAM"))
      << outcome.reason;
  EXPECT_TRUE(Contains(outcome.reason, "has 2,000 free")) << outcome.reason;
  EXPECT_FALSE(ReceivedVariableHeader(fake_));
}

TEST_F(SendTest, NotEnoughFreeRamToRunWarnsWithTheFiguresAndPointsToSplitting) {
  fake_.variables = {Reader(true)};
  fake_.freeRam = 7000;
  const std::string path = Program("cours", 3000);
  const SendOutcome outcome = Send({path});
  ASSERT_TRUE(outcome) << outcome.reason;
  ASSERT_EQ(reporter_.warnings.size(), 1u);
  const std::string& warning = reporter_.warnings[0];
  // Twice its size (it is copied to run), and the archived reader brought into RAM, as
  // the converter's budget has it, against what is free.
  const std::uint32_t size = RamSize(path);
  EXPECT_TRUE(Contains(warning,
                       "needs about " + GroupDigits(2 * size + 1388) + " bytes of free RAM to run"))
      << warning;
  EXPECT_TRUE(Contains(warning, "has 7,000 free")) << warning;
  EXPECT_TRUE(Contains(warning, "--split")) << warning;
  EXPECT_EQ(fake_.stored.size(), 1u);
}

TEST_F(SendTest, ASplitSetIsCheckedAsAWholeAndNeverToldToSplit) {
  fake_.variables = {Reader(false)};
  std::vector<std::string> six;
  std::uint32_t total = 0;
  for (int i = 1; i <= 6; ++i) {
    six.push_back(Program("cours" + std::to_string(i), 11000));
    total += RamSize(six.back());
  }
  const SendOutcome refused = Send(six);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason, "COURS1\u2013COURS6 take " + GroupDigits(total) +
                                " bytes; the calculator has 24,000 free; send them to the "
                                "archive (--to archive) and unarchive one part at a time to "
                                "read it, or send one part at a time.");
  EXPECT_FALSE(ReceivedVariableHeader(fake_));

  // Two that fit but leave no room to read either: one warning, for both, and sent.
  const SendOutcome sent = Send({six[0], six[1]});
  ASSERT_TRUE(sent) << sent.reason;
  ASSERT_EQ(reporter_.warnings.size(), 1u);
  EXPECT_TRUE(reporter_.warnings[0].starts_with("COURS1 and COURS2 take "))
      << reporter_.warnings[0];
  EXPECT_FALSE(AnyContains(reporter_.warnings, "--split"));
  EXPECT_EQ(fake_.stored.size(), 2u);
}

TEST_F(SendTest, AFigureThatCountsAnEarlierProgramSaysSo) {
  const std::string reader = Program("orlix", 2000);
  const std::string document = Program("cours", 3000);
  fake_.freeRam = RamSize(reader) + RamSize(document) - 1;
  const SendOutcome outcome = Send({reader, document});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason, "COURS needs " + GroupDigits(RamSize(document)) +
                                           " bytes of free RAM and the calculator has " +
                                           GroupDigits(RamSize(document) - 1) +
                                           " free after ORLIX:"))
      << outcome.reason;
}

TEST_F(SendTest, TheCalculatorsAnswersBecomeSentences) {
  struct Case {
    const char* what;
    void (*set)(FakeTi83Plus&);
    const char* says;
  };
  const std::vector<Case> cases = {
      {"memory full", [](FakeTi83Plus& f) { f.memoryFull = true; }, "memory is full"},
      {"busy", [](FakeTi83Plus& f) { f.busy = true; }, "The calculator is busy"},
      {"exit, a key pressed on it", [](FakeTi83Plus& f) { f.exitOnVariable = true; },
       "The calculator stopped the transfer of COURS (a key pressed on it ends a transfer)"},
      {"silent from the start", [](FakeTi83Plus& f) { f.stopAfterBytes = 0; },
       "stopped answering while checking that the calculator is ready"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTi83Plus fake;
    fake.variables = {Reader(false)};
    c.set(fake);
    FakeCableFinder finder(fake);
    RecordingReporter reporter;
    SendRequest request;
    request.files = {path};
    TilibsBackend backend(finder);
    const SendOutcome outcome = backend.Send(request, reporter);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(Contains(outcome.reason, c.says)) << outcome.reason;
    EXPECT_TRUE(fake.stored.empty());
  }
}

// What a damaged calculator or cable may send for the version, held before the library
// copies it into its 32-byte buffer.
TEST_F(SendTest, AMalformedVersionReplyEndsInOneSentenceAndNothingIsSent) {
  const std::vector<std::uint8_t> good = {1, 19, 1, 0, 0, 0, 0x09, 0x00, 0, 0, 0};
  const auto announcing = [](std::uint16_t length, std::size_t bytes) {
    std::vector<std::uint8_t> packet = {0x73, 0x15, static_cast<std::uint8_t>(length & 0xFF),
                                        static_cast<std::uint8_t>(length >> 8)};
    packet.resize(4 + bytes + 2, 0x41);
    return packet;
  };
  std::vector<std::uint8_t> badSum = FakeTi83Plus::Packet(0x15, good);
  badSum.back() ^= 0x01;
  std::vector<std::uint8_t> truncated = FakeTi83Plus::Packet(0x15, good);
  truncated.resize(9);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> reply;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"length's high bit flipped (0x010B)", announcing(0x010B, 0x010B),
       "garbled the data while asking the calculator for its model (an answer of 267 bytes"},
      {"the longest length", announcing(0xFFFF, 0xFFFF), "an answer of 65,535 bytes"},
      {"33 bytes, one past the library's buffer", FakeTi83Plus::Packet(0x15, Bytes(33, 1)),
       "an answer of 33 bytes where 8 to 16 can come"},
      {"shorter than the library reads", FakeTi83Plus::Packet(0x15, {1, 19, 1}),
       "an answer of 3 bytes"},
      {"bad checksum", badSum, "garbled the data while asking the calculator for its model"},
      {"junk command", {0x73, 0x99, 0x00, 0x00}, "garbled the data"},
      {"truncated packet", truncated,
       "stopped answering while asking the calculator for its model"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTi83Plus fake;
    fake.variables = {Reader(false)};
    fake.versionReply = c.reply;
    FakeCableFinder finder(fake);
    RecordingReporter reporter;
    SendRequest request;
    request.files = {path};
    TilibsBackend backend(finder);
    const SendOutcome outcome = backend.Send(request, reporter);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(Contains(outcome.reason, c.says)) << outcome.reason;
    EXPECT_FALSE(ReceivedVariableHeader(fake));
  }
}

TEST_F(SendTest, AVariableListThatNeverEndsIsStoppedPastWhatAnyCalculatorHolds) {
  fake_.endlessList = true;
  const SendOutcome outcome = Send({Program("cours", 500)});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason,
                       "The calculator's variable list did not end (more than "
                       "4,096 variables"))
      << outcome.reason;
  EXPECT_LE(fake_.listedCount, MOST_LISTED_VARIABLES + 2);
  EXPECT_FALSE(ReceivedVariableHeader(fake_));
}

TEST_F(SendTest, AProgramTheCalculatorSkipsIsNotReportedAsSent) {
  fake_.variables = {Reader(false), {"COURS", 0x06, Bytes(100, 0x11), false}};
  fake_.skipExisting = true;
  request_.force = true;
  const SendOutcome outcome = Send({Program("cours", 500)});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason, "The calculator skipped COURS")) << outcome.reason;
  EXPECT_TRUE(fake_.stored.empty());
  EXPECT_FALSE(AnyContains(reporter_.steps, "is on the calculator"));
}

TEST_F(SendTest, ALinkThatStopsHalfWayEndsInOneClearErrorWithoutRetrying) {
  fake_.variables = {Reader(false)};
  const std::string path = Program("long", 16000);
  // Stop in the middle of the program's data packet: well past the variable list.
  fake_.onBytes = [&](std::size_t received) {
    if (!fake_.stopAfterBytes && ReceivedVariableHeader(fake_)) {
      fake_.stopAfterBytes = received + 8000;
    }
  };
  const SendOutcome outcome = Send({path});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason, "stopped answering while sending LONG")) << outcome.reason;
  EXPECT_TRUE(fake_.stored.empty());
  EXPECT_EQ(fake_.sendsAfterStop, 0u);
}

TEST_F(SendTest, CancelDuringTheTransferStopsItAndStoresNothing) {
  fake_.variables = {Reader(false)};
  std::atomic<bool> cancel{false};
  request_.cancel = &cancel;
  std::size_t atCancel = 0;
  fake_.onBytes = [&](std::size_t received) {
    if (atCancel == 0 && ReceivedVariableHeader(fake_) && received > 6000) {
      cancel = true;
      atCancel = received;
    }
  };
  const SendOutcome outcome = Send({Program("long", 16000)});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(Contains(outcome.reason, "Cancelled while sending LONG")) << outcome.reason;
  EXPECT_TRUE(fake_.stored.empty());
  // Stopped within a block of the flag, not at the end of the data.
  EXPECT_LT(fake_.bytesReceived, atCancel + 2000);
}

TEST_F(SendTest, AFileThatIsNotAProgramFileIsRefusedBeforeTheCableIsOpened) {
  const std::string path = dir_.File("notes.8xp");
  orlix::testing::WriteBytes(path, "just some text");
  const SendOutcome outcome = Send({path});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason, "Can't read " + path)) << outcome.reason;
  EXPECT_TRUE(finder_.asked.empty());
}

// A program file whose variable is of another type, its checksum made right.
std::string WithVariableType(const std::string& path, std::uint8_t type, const std::string& copy) {
  Bytes file = ReadBytes(path);
  constexpr std::size_t TYPE_AT = 59;  // in the variable's header, after the file's 55 bytes
  std::uint16_t sum = static_cast<std::uint16_t>(file[file.size() - 2] | file.back() << 8);
  sum = static_cast<std::uint16_t>(sum - file[TYPE_AT] + type);
  file[TYPE_AT] = type;
  file[file.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
  file.back() = static_cast<std::uint8_t>(sum >> 8);
  orlix::testing::WriteBytes(copy, std::string(file.begin(), file.end()));
  return copy;
}

TEST_F(SendTest, FilesThatCantBeSentAreRefusedBeforeTheCableIsOpened) {
  const std::string cours = Program("cours", 300);
  const std::string other = dir_.File("other.8xp");
  std::filesystem::copy_file(cours, other);
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a missing file", {dir_.File("gone.8xp")}, dir_.File("gone.8xp") + " does not exist."},
      {"a folder", {dir_.Path().string()}, dir_.Path().string() + " is not a file."},
      {"the same file twice", {cours, cours}, cours + " is given twice"},
      {"two files of one program name",
       {cours, other},
       cours + " and " + other + " both hold a program named COURS"},
      {"a real number",
       {WithVariableType(cours, 0x00, dir_.File("real.8xp"))},
       dir_.File("real.8xp") +
           " holds a real number (type 0x00), not a program: only programs (types 0x05 and "
           "0x06) are sent."},
      {"a list",
       {WithVariableType(cours, 0x01, dir_.File("list.8xp"))},
       "holds a list (type 0x01)"},
      {"an unknown type",
       {WithVariableType(cours, 0x2A, dir_.File("odd.8xp"))},
       "holds a variable of type 0x2A, not a program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTi83Plus fake;
    FakeCableFinder finder(fake);
    RecordingReporter reporter;
    SendRequest request;
    request.files = c.files;
    TilibsBackend backend(finder);
    const SendOutcome outcome = backend.Send(request, reporter);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(Contains(outcome.reason, c.says)) << outcome.reason;
    EXPECT_TRUE(finder.asked.empty());
  }
}

TEST_F(SendTest, TheReaderSentAlongCountsAsThere) {
  // A protected program named ORLIX stands for the reader.
  const std::string built = Program("orlix", 200);
  const std::string document = Program("cours", 200);
  const SendOutcome outcome = Send({built, document});
  ASSERT_TRUE(outcome) << outcome.reason;
  EXPECT_TRUE(reporter_.questions.empty());
  ASSERT_EQ(fake_.stored.size(), 2u);
  EXPECT_EQ(fake_.stored[0].name, "ORLIX");
  EXPECT_EQ(fake_.stored[1].name, "COURS");
}

// The reader's file as the calculator holds it: from the program length word on.
Bytes ReaderData() {
  const Bytes file = ReadBytes(ORLIX_READER_PATH);
  return Bytes(file.begin() + 72, file.end() - 2);
}

struct ReaderCase {
  const char* name;
  std::optional<FakeTi83Plus::Variable> onCalculator;
  bool force = false;
  bool ask = false;     // the editor's question before the reader
  bool answer = false;  // to any question
  Destination readerTo = Destination::Archive;
  std::vector<Question> asked;
  std::vector<std::string> stored;  // names, in order
  const char* said = nullptr;       // a step or warning that says what happened
};

class ReaderSendTest : public SendTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderSendTest, TheReaderGoesFirstOnlyWhenMissingOrAForeignOneIsReplacedOnConfirm) {
  const ReaderCase& c = GetParam();
  if (c.onCalculator) fake_.variables = {*c.onCalculator};
  const std::string path = Program("cours", 500);
  request_.readerFile = ORLIX_READER_PATH;
  request_.readerDestination = c.readerTo;
  request_.askBeforeReader = c.ask;
  request_.force = c.force;
  reporter_.answer = c.answer;
  const SendOutcome outcome = Send({path});
  ASSERT_TRUE(outcome) << outcome.reason;
  EXPECT_EQ(reporter_.questions, c.asked);
  std::vector<std::string> names;
  for (const FakeTi83Plus::Variable& held : fake_.stored) names.push_back(held.name);
  EXPECT_EQ(names, c.stored);
  if (!c.stored.empty() && c.stored.front() == "ORLIX") {
    const FakeTi83Plus::Variable& reader = fake_.stored.front();
    EXPECT_EQ(reader.type, convert::PROTECTED_PROGRAM_TYPE);
    EXPECT_EQ(reader.archived, c.readerTo == Destination::Archive);
    EXPECT_BYTES_EQ(ReaderData(), reader.data);
    EXPECT_FALSE(fake_.stored.back().archived);  // the document goes where --to says
    EXPECT_TRUE(
        AnyContains(reporter_.steps, std::string("Sending ORLIX (1,377 bytes) to ") +
                                         (c.readerTo == Destination::Archive ? "archive" : "RAM")));
  }
  if (c.said != nullptr) {
    EXPECT_TRUE(AnyContains(reporter_.steps, c.said) || AnyContains(reporter_.warnings, c.said))
        << c.said;
  }
}

const FakeTi83Plus::Variable FOREIGN_READER{"ORLIX", 0x06, Bytes(600, 0xC9), false};
const FakeTi83Plus::Variable SAME_SIZE_FOREIGN{"ORLIX", 0x06, Bytes(1377, 0), true};
const FakeTi83Plus::Variable OURS_ARCHIVED{"ORLIX", 0x06, ReaderData(), true};
// Ours, with version 0 in the last of its five head bytes.
FakeTi83Plus::Variable OlderOfOurs() {
  FakeTi83Plus::Variable reader{"ORLIX", 0x06, ReaderData(), true};
  reader.data[2 + 4] = 0;
  return reader;
}
const FakeTi83Plus::Variable OLDER_OF_OURS = OlderOfOurs();

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderSendTest,
    ::testing::Values(
        ReaderCase{"missing_goes_first_to_the_archive",
                   std::nullopt,
                   false,
                   false,
                   false,
                   Destination::Archive,
                   {},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"missing_goes_to_ram_when_asked_for",
                   std::nullopt,
                   false,
                   false,
                   false,
                   Destination::Ram,
                   {},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"ours_there_is_not_sent_again",
                   OURS_ARCHIVED,
                   false,
                   false,
                   false,
                   Destination::Archive,
                   {},
                   {"COURS"},
                   "The ORLIX reader is on the calculator, in the archive."},
        ReaderCase{"our_size_but_not_our_head_is_foreign",
                   SAME_SIZE_FOREIGN,
                   false,
                   false,
                   true,
                   Destination::Archive,
                   {},
                   {"COURS"},
                   "not the Orlix Maker reader (1,388 bytes, archived). It is kept"},
        ReaderCase{"an_older_one_of_ours_is_replaced_on_yes",
                   OLDER_OF_OURS,
                   false,
                   false,
                   true,
                   Destination::Archive,
                   {Question::UpdateReader},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"an_older_one_of_ours_is_kept_on_no",
                   OLDER_OF_OURS,
                   false,
                   false,
                   false,
                   Destination::Archive,
                   {Question::UpdateReader},
                   {"COURS"},
                   "The calculator has ORLIX reader 0, older than the ORLIX reader 1 of this "
                   "Orlix Maker. It is kept."},
        ReaderCase{"an_older_one_of_ours_is_replaced_unasked_when_forced",
                   OLDER_OF_OURS,
                   true,
                   false,
                   false,
                   Destination::Archive,
                   {},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"foreign_one_is_kept_without_force",
                   FOREIGN_READER,
                   false,
                   false,
                   true,
                   Destination::Archive,
                   {},
                   {"COURS"},
                   "not the Orlix Maker reader (611 bytes). It is kept (--force replaces it"},
        ReaderCase{"foreign_one_forced_but_not_confirmed_is_kept",
                   FOREIGN_READER,
                   true,
                   false,
                   false,
                   Destination::Archive,
                   {Question::ReplaceReader},
                   {"COURS"},
                   "It is kept."},
        ReaderCase{"foreign_one_forced_and_confirmed_is_replaced",
                   FOREIGN_READER,
                   true,
                   false,
                   true,
                   Destination::Archive,
                   {Question::ReplaceReader},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"asked_and_answered_yes",
                   std::nullopt,
                   false,
                   true,
                   true,
                   Destination::Archive,
                   {Question::SendReader},
                   {"ORLIX", "COURS"},
                   nullptr},
        ReaderCase{"asked_and_answered_no_sends_the_document_alone",
                   std::nullopt,
                   false,
                   true,
                   false,
                   Destination::Archive,
                   {Question::SendReader},
                   {"COURS"},
                   "The ORLIX reader is not sent"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SendTest, AnOrlixReadBackLongerThanItsHeaderSaysIsRefusedBeforeItIsCopied) {
  fake_.variables = {OURS_ARCHIVED};
  fake_.requestedSizeAnnounced = 100;  // a buffer of 100 bytes for 1,377
  request_.readerFile = ORLIX_READER_PATH;
  const SendOutcome outcome = Send({Program("cours", 100)});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason,
                       "The link garbled the data while reading the ORLIX on the calculator"))
      << outcome.reason;
  EXPECT_EQ(fake_.requested, std::vector<std::string>{"ORLIX"});
  EXPECT_TRUE(fake_.stored.empty());
}

TEST_F(SendTest, TheQuestionBeforeTheReaderGivesItsSize) {
  request_.readerFile = ORLIX_READER_PATH;
  request_.askBeforeReader = true;
  ASSERT_TRUE(Send({Program("cours", 100)}));
  ASSERT_EQ(reporter_.questionTexts.size(), 1u);
  EXPECT_EQ(reporter_.questionTexts[0],
            "The ORLIX reader is not on the calculator. Send it too (1,377 bytes)?");
}

TEST_F(SendTest, TheReaderSentCountsInTheRamChecks) {
  const std::string path = Program("cours", 3000);
  const std::uint32_t reader = 1377 + 11;  // its data and its 11-byte header
  request_.readerFile = ORLIX_READER_PATH;

  // To RAM, the reader's room is gone before the document comes.
  request_.readerDestination = Destination::Ram;
  fake_.freeRam = RamSize(path) + reader - 1;
  const SendOutcome refused = Send({path});
  EXPECT_FALSE(refused);
  EXPECT_TRUE(
      Contains(refused.reason, "has " + GroupDigits(RamSize(path) - 1) + " free after ORLIX"))
      << refused.reason;
  EXPECT_TRUE(fake_.stored.empty());

  // To the archive it takes no room, but the document's run brings it into RAM.
  request_.readerDestination = Destination::Archive;
  fake_.freeRam = 2 * RamSize(path) + 100;
  const SendOutcome sent = Send({path});
  ASSERT_TRUE(sent) << sent.reason;
  EXPECT_TRUE(AnyContains(reporter_.warnings, "brings the archived reader into RAM"));
}

TEST_F(SendTest, AReaderFileThatIsNotOursIsRefusedBeforeTheCableIsOpened) {
  request_.readerFile = Program("orlix", 100);
  const SendOutcome outcome = Send({Program("cours", 100)});
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(Contains(outcome.reason, "is not the ORLIX reader of Orlix Maker: reinstall"))
      << outcome.reason;
  EXPECT_TRUE(fake_.commands.empty());
}

TEST(LinkErrorNumbers, MatchTheLibrariesOwnTexts) {
  StartLinkLibraries();
  struct Case {
    int code;
    const char* text;
  };
  namespace e = tilibs_error;
  for (const Case& c : {Case{e::ABORT, "aborted"}, Case{e::NOT_READY, "not ready"},
                        Case{e::OUT_OF_MEMORY, "out of memory"}, Case{e::CHECKSUM, "checksum"},
                        Case{e::READ_TIMEOUT, "timeout"}, Case{e::WRITE_TIMEOUT, "timeout"},
                        Case{e::LIBUSB_OPEN, "USB device"}, Case{e::USBFS, "USB"}}) {
    const std::string text = LibraryErrorText(c.code);
    std::string lower;
    for (const char ch : text)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string want;
    for (const char ch : std::string(c.text))
      want += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(Contains(lower, want)) << c.code << ": " << text;
  }
}

TEST(LinkErrorNumbers, ACableThatCantBeOpenedSaysWhatToDoAboutPermissions) {
  for (const int code :
       {tilibs_error::LIBUSB_OPEN, tilibs_error::LIBUSB_CLAIM, tilibs_error::USBFS}) {
    const std::string text = DescribeOpenError(code, "SilverLink cable");
    EXPECT_TRUE(Contains(text, "The SilverLink cable is plugged in but can't be opened")) << text;
    EXPECT_TRUE(Contains(text, "permission")) << text;
    EXPECT_TRUE(Contains(text, "udev")) << text;
    EXPECT_FALSE(Contains(text, std::to_string(code))) << text;
  }
}

TEST(LinkModule, LoadsFromItsPathAndSaysWhatToInstallWhenItIsMissing) {
  const LoadResult loaded = LoadLinkBackend(ORLIX_LINK_MODULE_PATH);
  EXPECT_TRUE(loaded) << loaded.reason;
  const LoadResult missing = LoadLinkBackend("/nonexistent/orlix-link.so");
  EXPECT_FALSE(missing);
  EXPECT_TRUE(Contains(missing.reason, "libticalcs2")) << missing.reason;
}

}  // namespace
}  // namespace orlix::link
