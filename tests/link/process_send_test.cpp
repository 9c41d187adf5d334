// SPDX-License-Identifier: GPL-3.0-or-later
// Sending through real processes: orlix-send, and the link helper the editor starts,
// each finding the fake TI-83 Plus through the real cable finder and the real link
// libraries (tests/link/fake_device_shim.cpp), with what a damaged calculator or cable
// sends, and real, shortened, time-outs.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "convert/run.h"
#include "link/child_backend.h"
#include "tests/link/fake_device.h"
#include "tests/support/process_run.h"
#include "tests/support/test_support.h"

namespace orlix::link {
namespace {

using orlix::testing::Bytes;
using orlix::testing::ReadBytes;
using orlix::testing::TempDir;
using testing::FakeDeviceEnvironment;
using testing::FakeDeviceLog;

// True for an empty `part` too, since find then gives 0; the callers here pass whole phrases.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The last line that is not blank at the end of a program's output, without its newline. The error
// tests need it because the steps come out on stderr before the closing sentence:
// "Opening...\norlix-send: X\n\n" gives "orlix-send: X", and an empty text gives an empty line.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  // Without a newline left, rfind gives npos and the text is one line, taken from 0; otherwise the
  // line starts one past the last newline.
  return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

// A version packet that announces 267 bytes (0x000B with a bit flipped) and sends them.
std::string LongVersionHex() {
  // The length is little-endian, so the bytes 0B 01 read as 0x010B, 267. A sound version reply, as
  // the bad checksum case below has it, announces 0B 00, 11 bytes.
  std::string hex =
      "7315"
      "0B01";
  // Two bytes more than announced, to fill the place of the checksum: 269 bytes of 0x41, each
  // written as two hex digits. A reader that trusts the length then finds all it waits for and
  // can't end in a time-out instead.
  for (int i = 0; i < 0x010B + 2; ++i) hex += "41";
  return hex;
}

// A program run with its standard input and error on a terminal: what it showed there
// (the answer typed echoed in it) and its exit status.
struct TerminalRun {
  // Stays -1 when the program could not be forked, and is -1 as well when a signal ended it, so
  // neither can pass for an exit status.
  int status = -1;
  std::string screen;
};

// Runs `program` with `args` and `environment` added to this process's, `typed` waiting
// at its terminal for the first question.
TerminalRun RunAtTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, const std::string& typed) {
  // Everything the child needs is made before it is started.
  std::vector<std::string> variables = environment;
  // The entries given come first and the inherited ones after them. Names may then stand twice in
  // the block, and getenv, which searches from the front, finds the given one.
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  // These pointers go into the strings themselves, so `variables` must not grow or be changed from
  // here to the execve: a reallocation would leave them dangling. The same holds for `words` and
  // `argv` below.
  for (std::string& entry : variables) envp.push_back(entry.data());
  // execve takes no count; the null pointer is what ends the list, here and in argv.
  envp.push_back(nullptr);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  TerminalRun run;
  int terminal = -1;
  // forkpty gives the child a new terminal as its standard input, output and error, and this
  // process the other end in `terminal`. Between the fork and the execve the child makes no
  // allocation, since another thread of the test process could have held the allocator's lock at
  // the fork.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return run;
  if (child == 0) {
    // execve does not search PATH, so `program` has to be a path. It returns only on failure.
    execve(argv[0], argv.data(), envp.data());
    // _exit, not exit: the child is still a copy of the test process, and exit would run its exit
    // handlers and flush its buffered output a second time. 127 is the shell's status for a
    // command not found.
    _exit(127);
  }
  // The terminal keeps the line until the program reads it.
  if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    // A failure that does not return, so that the child is still read to its end and waited for
    // below.
    ADD_FAILURE() << "the answer could not be typed";
  }
  // Reads until the program lets go of the terminal. The output must be drained while the program
  // runs, because a full terminal buffer would block its writes and it would never end.
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    // The minute is counted anew for each wait, so it limits silence and not the whole run.
    if (poll(&ready, 1, 60000) <= 0) {
      ADD_FAILURE() << "the program showed nothing for a minute";
      // Without the kill, the waitpid below could wait for ever on a program that hangs.
      kill(child, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    // On Linux, reading this end once the program's end is closed fails with EIO instead of giving
    // 0, so an error is the usual end here and no failure.
    if (got <= 0) break;  // the program has closed the terminal
    run.screen.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  // Reached on each path after a successful fork, so no run leaves a zombie behind.
  waitpid(child, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit, hence the test first.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// GoogleTest makes a new fixture for each test, so each has its own directory, log and converted
// programs. Tests that loop over cases share these from one case to the next, which is why those
// that read the log remove it before each run.
class ProcessSendTest : public ::testing::Test {
 protected:
  // Converts a text of exactly `contentSize` bytes into a program file and gives its path. The
  // sentence is 23 bytes long, so 500 takes 22 of them, 506 bytes, and the resize cuts the last
  // one short. A failed conversion is reported but does not stop the test, and the path is
  // returned all the same.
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
  // The variable's data as the file holds it.
  static Bytes VariableData(const std::string& path) {
    const Bytes file = ReadBytes(path);
    // A little-endian 16-bit length, the shift binding tighter than the or: F4 01 gives 0xF4 |
    // 0x01 << 8, which is 500.
    const std::size_t length = file[57] | file[58] << 8;
    return Bytes(file.begin() + 70, file.begin() + 70 + static_cast<long>(length));
  }
  // The bytes of each variable stored are looked for beside this file, under the same path with
  // the variable's name added, as in "fake.log.COURS".
  std::string LogPath() const { return dir_.File("fake.log"); }
  std::vector<std::string> Log() const { return FakeDeviceLog(LogPath()); }

  TempDir dir_;
};

// Runs orlix-send anew for each fault and looks at four things: no signal ended it, the status is
// 3, the last line of stderr starts with the right sentence, and the cable was opened and closed
// with nothing stored in between.
TEST_F(ProcessSendTest, OrlixSendEndsEveryFaultOfTheCalculatorWithOneSentenceAndStatusThree) {
  struct Case {
    const char* name;
    std::string setup;
    const char* says;
  };
  // Each reply is wrong in one chosen way. In the bad checksum case the data bytes add up to 0x1E
  // while FFFF is sent. In the 3-byte case 01, 13 and 01 add up to 0x15, sent as 1500, so the
  // checksum is right and only the size can give it away. The truncated packet announces 11 bytes
  // and sends 2.
  const std::vector<Case> cases = {
      {"a version reply of 267 bytes", "reader;version=" + LongVersionHex(),
       "orlix-send: The link garbled the data while asking the calculator for its model"},
      {"a version reply with a bad checksum", "reader;version=73150B000113010000000900000000FFFF",
       "orlix-send: The link garbled the data while asking the calculator for its model"},
      {"a version reply of 3 bytes", "reader;version=731503000113011500",
       "orlix-send: The link garbled the data while asking the calculator for its model (an "
       "answer of 3 bytes"},
      {"junk", "reader;version=73990000", "orlix-send: The link garbled the data"},
      {"a truncated version packet", "reader;version=73150B000113",
       "orlix-send: The calculator stopped answering while asking the calculator for its model"},
      {"a variable list without end", "reader;endless",
       "orlix-send: The calculator's variable list did not end"},
      {"a calculator that never answers, 0.2 s time-out", "silent;timeout=2",
       "orlix-send: The calculator stopped answering while checking that the calculator is "
       "ready"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A log left by the case before would satisfy the check below even if this run never opened
    // the cable.
    std::filesystem::remove(LogPath());
    orlix::testing::ProcessOptions options;
    // The parts of a setup are separated by semicolons. The time-out is in tenths of a second, as
    // the last case shows: 2 for 0.2 s.
    options.environment = FakeDeviceEnvironment(c.setup + ";log=" + LogPath());
    const orlix::testing::ProcessRun run =
        orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
    // Checked apart from the status, so that a crash is told from a refusal.
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 3) << run.err;
    // Only the start is compared: some sentences go on with a detail in parentheses that most of
    // the cases leave out.
    EXPECT_TRUE(LastLine(run.err).starts_with(c.says)) << run.err;
    // The cable was opened and closed again, and nothing stored.
    EXPECT_EQ(Log(), (std::vector<std::string>{"open", "close"}));
  }
}

// The way without faults, with a document of 16,000 bytes. The log gives the order of events, and
// the comparison with the file shows that what the calculator stored is what the converter wrote.
TEST_F(ProcessSendTest, OrlixSendFindsTheFakeThroughTheRealFinderAndSendsByteForByte) {
  const std::string path = Program("cours", 16000);
  orlix::testing::ProcessOptions options;
  options.environment = FakeDeviceEnvironment("reader;log=" + LogPath());
  const orlix::testing::ProcessRun run =
      orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "orlix-send: Opening the SilverLink cable...")) << run.err;
  EXPECT_EQ(Log(), (std::vector<std::string>{"open", "stored COURS", "close"}));
  EXPECT_BYTES_EQ(VariableData(path), ReadBytes(LogPath() + ".COURS"));
}

// Two runs against a calculator that has no ORLIX, as the setup doesn't name a reader. The first
// must stop with status 3 and point to the option; the second, with the option, must store the
// reader before the document.
TEST_F(ProcessSendTest, OrlixSendWithReaderSendsTheMissingReaderFirstAndSaysSoWithoutIt) {
  const std::string path = Program("cours", 500);
  const Bytes reader = ReadBytes(ORLIX_READER_PATH);
  orlix::testing::ProcessOptions options;
  options.environment = FakeDeviceEnvironment("log=" + LogPath());

  const orlix::testing::ProcessRun without =
      orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
  EXPECT_EQ(without.status, 3) << without.err;
  EXPECT_TRUE(Contains(LastLine(without.err), "(--with-reader sends it first, to the archive)"))
      << without.err;

  std::filesystem::remove(LogPath());
  const orlix::testing::ProcessRun with =
      orlix::testing::RunProcess(ORLIX_SEND_PATH, {"--with-reader", path}, options);
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_TRUE(Contains(with.err, "orlix-send: Sending ORLIX (1,377 bytes) to archive...\n"))
      << with.err;
  EXPECT_EQ(Log(), (std::vector<std::string>{"open", "stored ORLIX", "stored COURS", "close"}));
  // In the reader's file the variable's data starts at offset 72, and the last two bytes are the
  // file's checksum, which is not part of what is sent.
  EXPECT_BYTES_EQ(Bytes(reader.begin() + 72, reader.end() - 2), ReadBytes(LogPath() + ".ORLIX"));
  EXPECT_BYTES_EQ(VariableData(path), ReadBytes(LogPath() + ".COURS"));
}

// A TI-84 Plus family calculator on its own USB port (DirectLink), as libticables lists
// it, or a TI-84 Plus CE that only libusb lists.
TEST_F(ProcessSendTest, ModelsThatCantShowADocumentAreNamedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string setup;
    const char* last;
    // The refusals leave this out and get 3; only the accepted TI-84 Plus gives its own status, 0.
    int status = 3;
  };
  // A `usb` part describes the calculator found on its own port, with `product` as the hex number
  // shown in the case's name. An empty `usb` with a `bus` part stands for a device that libusb
  // alone sees.
  const std::vector<Case> cases = {
      {"TI-84 Plus T (0x1B), which libticalcs takes for a TI-84 Plus", "usb=e003;product=1B",
       "orlix-send: A TI-84 Plus T can't run assembly programs, so it can't show Orlix "
       "documents."},
      {"TI-82 Advanced (0x0B)", "usb=e003;product=0B",
       "orlix-send: A TI-82 Advanced can't run assembly programs, so it can't show Orlix "
       "documents."},
      {"TI-84 Plus CE on 0451:e008", "usb=e008;product=13",
       "orlix-send: A TI-84 Plus CE is connected: it can't run TI-83 Plus programs."},
      {"TI-84 Plus CE on 0451:e010, which libticables does not list", "usb=;bus=e010",
       "orlix-send: A TI-84 Plus CE is connected: it can't run TI-83 Plus programs."},
      {"another TI device only", "usb=;bus=e001", "orlix-send: No link cable found"},
      {"parameters that run past their packet", "usb=e003;product=0A;shortparams",
       "orlix-send: The link garbled the data while asking the calculator for its model "
       "(parameters running past their packet)"},
      // Accepted: the send goes on to its end.
      {"TI-84 Plus (0x0A)", "usb=e003;product=0A;reader",
       "orlix-send: COURS is on the calculator, in RAM.", 0},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orlix::testing::ProcessOptions options;
    options.environment = FakeDeviceEnvironment(c.setup);
    const orlix::testing::ProcessRun run =
        orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Also right for the accepted model, whose last line is the step that says where the document
    // was stored.
    EXPECT_TRUE(LastLine(run.err).starts_with(c.last)) << run.err;
  }
}

// DirectLink answers whose fields libticalcs reads at fixed offsets without looking at
// their size (an error's code at address 0, names into 40-byte buffers, attributes and
// values that are not there), each refused before the library reads it.
TEST_F(ProcessSendTest, DirectLinkAnswersShortOfWhatTheLibraryReadsAreRefusedInOneSentence) {
  // An entry of the variable list: no folder, the name with its end, then the
  // attributes asked for (size, type, archived).
  const auto entry = [](const std::string& nameHex, const std::string& attributes) {
    return "000A00" + nameHex + attributes;
  };
  // 05 is the length, then the five letters, then the 00 that ends the name and is not counted in
  // the length.
  const std::string cours = "05434F55525300";  // COURS
  // The attributes: id, 0 (given), length, value.
  const std::string size = "0001000004000001F4";
  const std::string type = "0002000004F0070005";
  const std::string archived = "000300000100";
  // The count comes first, 0003, and has to match the attributes that follow it.
  const std::string threeAttributes = "0003" + size + type + archived;
  // The 25 parameters the library asks for its version, the fourth, the product name,
  // without its end, the others not given.
  std::string unterminatedName = "0019";
  // 0x0019 above is the count, 25. Place 3 is the fourth, counted from 0: id 0002, 00 for given,
  // length 0003, then 54 49 38, "TI8", with no 00 after it. The others are id 0000 with 01 for not
  // given.
  for (int place = 0; place < 25; ++place) {
    unterminatedName += place == 3 ? "0002000003544938" : "000001";
  }
  struct Case {
    const char* name;
    std::string answers;
    const char* last;
  };
  // After `answer=` comes the type of the request to answer, a colon, and the answer as its own
  // type and its bytes, with a plus sign between answers. BB00 followed by 000000 is thus a delay
  // of 3 bytes where 4 are due. The long name has length 0x2D, 45, and 90 hex digits, 45 bytes;
  // the name without its end has 41 where 00 belongs.
  const std::vector<Case> cases = {
      {"an error without its code for the ready check (read at address 0)", "answer=0001:EE00",
       "orlix-send: The link garbled the data while checking that the calculator is ready (an "
       "answer of 0 bytes where 2 can come)"},
      {"a delay of three bytes", "answer=0001:BB00000000",
       "orlix-send: The link garbled the data while checking that the calculator is ready (an "
       "answer of 3 bytes where 4 can come)"},
      {"a product name without its end", "answer=0007:0008" + unterminatedName,
       "orlix-send: The link garbled the data while asking the calculator for its model (a "
       "value missing or cut short)"},
      {"a name longer than the library's 40 bytes",
       "answer=0009:" + entry("2D" + std::string(90, '4') + "00", threeAttributes),
       "orlix-send: The link garbled the data while reading the calculator's variable list (a "
       "damaged entry)"},
      {"a name without its end", "answer=0009:" + entry("05434F55525341", threeAttributes),
       "orlix-send: The link garbled the data while reading the calculator's variable list (a "
       "damaged entry)"},
      {"an entry without the attributes asked for", "answer=0009:" + entry(cours, "0000"),
       "orlix-send: The link garbled the data while reading the calculator's variable list (a "
       "value missing or cut short)"},
      {"an archived flag not given", "answer=0009:" + entry(cours, "0003" + size + type + "000301"),
       "orlix-send: The link garbled the data while reading the calculator's variable list (a "
       "value missing or cut short)"},
      // The list is taken whole; the free RAM is asked for after it.
      {"free memory not given", "answer=0009:" + entry(cours, threeAttributes) + "+DD00;nofree",
       "orlix-send: The link garbled the data while asking the calculator for its free memory "
       "(a value missing or cut short)"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orlix::testing::ProcessOptions options;
    options.environment = FakeDeviceEnvironment("usb=e003;product=0A;timeout=2;" + c.answers);
    const orlix::testing::ProcessRun run =
        orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
    // A library that did read one of these answers past its end, or at address 0, would most
    // likely show here as a signal.
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(LastLine(run.err).starts_with(c.last)) << run.err;
  }
}

// On its own USB port, an ORLIX of our reader's size is read back as through the link
// port: its head bytes say whose it is and its version.
TEST_F(ProcessSendTest, DirectLinkReadsTheOrlixOnTheCalculatorBackToKnowWhoseItIs) {
  // With a path the fake calculator holds that very file as its ORLIX. The word `reader` alone,
  // used in the last three cases, gives it a program of the same size that is not ours.
  const std::string ours = std::string("reader=") + ORLIX_READER_PATH;
  struct Case {
    const char* name;
    std::string setup;
    std::vector<std::string> options;
    // With a value the program runs at a terminal; without one it runs through RunProcess. The "y"
    // in the cases that expect no question has a purpose: if a question came after all, the yes
    // would send ORLIX and the log would differ.
    std::optional<std::string> typed;  // at a terminal, the answer
    std::vector<std::string> stored;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"ours, current: nothing asked",
       ours,
       {},
       "y\n",
       {"COURS"},
       "orlix-send: The ORLIX reader is on the calculator, in the archive."},
      {"ours, older: offered, kept without a terminal to ask",
       ours + ";readerversion=0",
       {},
       std::nullopt,
       {"COURS"},
       "orlix-send: warning: The calculator has ORLIX reader 0, older than the ORLIX reader 1 "
       "of this Orlix Maker. It is kept."},
      {"ours, older: replaced on yes",
       ours + ";readerversion=0",
       {},
       "y\n",
       {"ORLIX", "COURS"},
       "older than the ORLIX reader 1 of this Orlix Maker. Replace it? [y/N] "},
      {"ours, older: replaced unasked with --force",
       ours + ";readerversion=0",
       {"--force"},
       std::nullopt,
       {"ORLIX", "COURS"},
       "orlix-send: Sending ORLIX (1,377 bytes) to archive..."},
      {"foreign of our size: kept without --force",
       "reader",
       {},
       "y\n",
       {"COURS"},
       "orlix-send: warning: The calculator has a program named ORLIX that is not the Orlix "
       "Maker reader (1,388 bytes). It is kept (--force replaces it with ours)."},
      {"foreign of our size: kept with --force and no",
       "reader",
       {"--force"},
       "n\n",
       {"COURS"},
       "Replace it with ours? [y/N] "},
      {"foreign of our size: replaced with --force and yes",
       "reader",
       {"--force"},
       "y\n",
       {"ORLIX", "COURS"},
       "Replace it with ours? [y/N] "},
  };
  const std::string path = Program("cours", 500);
  const Bytes reader = ReadBytes(ORLIX_READER_PATH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogPath());
    const std::vector<std::string> environment =
        FakeDeviceEnvironment("usb=e003;" + c.setup + ";log=" + LogPath());
    // The options of the case go between --with-reader and the path, so --force is one more word
    // or absent.
    std::vector<std::string> args = {"--with-reader"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    int status = -1;
    std::string said;
    if (c.typed) {
      const TerminalRun run = RunAtTerminal(ORLIX_SEND_PATH, args, environment, *c.typed);
      status = run.status;
      // The terminal mixes both output streams, the echoed answer and line ends turned into
      // "\r\n". The checks below therefore look for a phrase within one line and do not take the
      // last line.
      said = run.screen;
    } else {
      orlix::testing::ProcessOptions options;
      options.environment = environment;
      const orlix::testing::ProcessRun run =
          orlix::testing::RunProcess(ORLIX_SEND_PATH, args, options);
      status = run.status;
      said = run.err;
    }
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(Contains(said, "Opening the TI-84 Plus USB link (DirectLink)")) << said;
    EXPECT_TRUE(Contains(said, c.says)) << said;
    // Builds the expected log from the names: ORLIX and COURS give open, stored ORLIX, stored
    // COURS, close.
    std::vector<std::string> log = {"open"};
    for (const std::string& name : c.stored) log.push_back("stored " + name);
    log.push_back("close");
    EXPECT_EQ(Log(), log);
    // Each case stores at least COURS, so there is a first name. When ORLIX was replaced, its
    // bytes must be those of our file and not of the program that was there.
    if (c.stored.front() == "ORLIX") {
      EXPECT_BYTES_EQ(Bytes(reader.begin() + 72, reader.end() - 2),
                      ReadBytes(LogPath() + ".ORLIX"));
    }
  }
}

// What a damaged cable or calculator may make of the ORLIX read back on DirectLink: each
// ends the send before anything is sent, in one sentence, never in a crash.
TEST_F(ProcessSendTest, DirectLinkOrlixReadBacksThatDontMatchTheirHeaderAreRefused) {
  // The header of ORLIX with the attributes asked for (archived, version, size): id, 0
  // (given), length, value; or id, 1 (not given).
  const auto header = [](const std::string& sizeAttribute) {
    return "000A00054F524C4958000003" + std::string("000300000101") + "000800000400000000" +
           sizeAttribute;
  };
  // Eight hex digits and the closing null fill the nine characters: 1377 is 0x561 and gives
  // 00000561, most significant byte first.
  const auto size = [](std::uint32_t bytes) {
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08X", bytes);
    return "0001000004" + std::string(hex);
  };
  // Two hex digits make a byte, so contents(10) is the type 000D and ten bytes of 0xCC.
  const auto contents = [](std::size_t bytes) { return "000D" + std::string(2 * bytes, 'C'); };
  const std::string reading =
      "orlix-send: The link garbled the data while reading the ORLIX on the calculator";
  struct Case {
    const char* name;
    std::string setup;
    std::string says;
  };
  // `readsize` changes only what the header announces, so 1000 meets the real 1,377 bytes. The
  // size must lie from 2 to 1,377: 70,000 and 0 are refused on either side of it. In the last two
  // cases the size is marked as not given (01) or has a length of 0002 instead of 0004.
  const std::vector<Case> cases = {
      {"contents longer than the header announced", "reader;readsize=1000",
       reading + " (an answer of 1,377 bytes where 1,000 can come)"},
      {"contents shorter than the header announced",
       "reader;answer=000C:" + header(size(1377)) + "+" + contents(1000),
       reading + " (an answer of 1,000 bytes where 1,377 can come)"},
      {"contents cut short, their last packet marked early", "reader;readcut=700",
       reading + " (an answer of 700 bytes where 1,377 can come)"},
      // Not garbled: the rest never comes.
      {"contents that stop after two of their six raw packets", "reader;readstop=2",
       "orlix-send: The calculator stopped answering while reading the ORLIX on the "
       "calculator"},
      {"a header announcing more than our reader's size", "reader;readsize=70000",
       reading + " (an answer of 70,000 bytes where 2 to 1,377 can come)"},
      // The library would take no contents for out of memory.
      {"a header announcing no contents", "reader;readsize=0",
       reading + " (an answer of 0 bytes where 2 to 1,377 can come)"},
      {"a header without the size", "reader;answer=000C:" + header("000101") + "+" + contents(10),
       reading + " (a value missing or cut short)"},
      {"a size of two bytes", "reader;answer=000C:" + header("00010000020561") + "+" + contents(10),
       reading + " (a value missing or cut short)"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogPath());
    orlix::testing::ProcessOptions options;
    options.environment =
        FakeDeviceEnvironment("usb=e003;timeout=2;" + c.setup + ";log=" + LogPath());
    // The short time-out set above matters for the contents that stop half way, which end only
    // when it runs out.
    const orlix::testing::ProcessRun run =
        orlix::testing::RunProcess(ORLIX_SEND_PATH, {"--with-reader", path}, options);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(LastLine(run.err).starts_with(c.says)) << run.err;
    EXPECT_EQ(Log(), (std::vector<std::string>{"open", "close"}));
  }
}

// The README asks for G_MESSAGES_DEBUG=all in bug reports: the libraries' criticals and
// warnings then reach stderr, and only then.
TEST_F(ProcessSendTest, TheLibrariesWarningsReachStderrOnlyWhenGMessagesDebugAsks) {
  const std::string path = Program("cours", 500);
  for (const std::string wanted : {"", "all"}) {
    SCOPED_TRACE("G_MESSAGES_DEBUG=" + wanted);
    orlix::testing::ProcessOptions options;
    options.environment = FakeDeviceEnvironment("reader");
    options.environment.push_back("G_MESSAGES_DEBUG=" + wanted);
    const orlix::testing::ProcessRun run =
        orlix::testing::RunProcess(ORLIX_SEND_PATH, {path}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    // One check for both runs: with an empty value the text must be absent, with "all" it must be
    // there. The text is the form GLib gives a critical message of the ticables log domain.
    EXPECT_EQ(Contains(run.err, "ticables-CRITICAL **"), !wanted.empty()) << run.err;
  }
}

// Keeps what the backend reports, in order within each list but not between lists, and gives the
// same answer to each question.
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
  // Unless a test sets it, questions are declined.
  bool answer = false;
  std::vector<std::string> steps, warnings, questionTexts;
  std::vector<int> progress;
  std::vector<Question> questions;
};

// Sends two files through the helper to a calculator without a reader, once declining and once
// accepting. Declining must end as cancelled with nothing stored; accepting must store both files,
// byte for byte.
TEST_F(ProcessSendTest, TheHelperRelaysStepsProgressAndQuestionsAndSendsByteForByte) {
  const std::string one = Program("cours1", 9000);
  const std::string two = Program("cours2", 9000);
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "answered yes" : "answered no");
    std::filesystem::remove(LogPath());
    // No reader: the helper asks.
    ChildProcessBackend backend(LinkHelperPath(), FakeDeviceEnvironment("log=" + LogPath()));
    RecordingReporter reporter;
    reporter.answer = answer;
    SendRequest request;
    request.files = {one, two};
    // Send returns when the transfer is over, so the reporter and the log can be read right after
    // it.
    const SendOutcome outcome = backend.Send(request, reporter);
    EXPECT_EQ(outcome.sent, answer) << outcome.reason;
    EXPECT_EQ(outcome.cancelled, !answer) << outcome.reason;
    // ASSERT leaves the test here, as the next lines would otherwise read the first element of an
    // empty list.
    ASSERT_FALSE(reporter.questions.empty());
    // This request names no reader file, so the question is whether to go on without a reader. The
    // next test names one and gets SendReader for the same calculator state.
    EXPECT_EQ(reporter.questions[0], Question::ReaderMissing);
    EXPECT_TRUE(Contains(reporter.questionTexts[0], "no ORLIX reader"));
    EXPECT_FALSE(reporter.steps.empty());
    EXPECT_EQ(reporter.steps[0], "Opening the SilverLink cable...");
    if (answer) {
      EXPECT_TRUE(Contains(reporter.steps.back(), "COURS2 is on the calculator, in RAM."));
      ASSERT_FALSE(reporter.progress.empty());
      // Only the last value is fixed; how many came before it is left open.
      EXPECT_EQ(reporter.progress.back(), 100);
      EXPECT_BYTES_EQ(VariableData(one), ReadBytes(LogPath() + ".COURS1"));
      EXPECT_BYTES_EQ(VariableData(two), ReadBytes(LogPath() + ".COURS2"));
    } else {
      EXPECT_EQ(Log(), (std::vector<std::string>{"open", "close"}));
    }
  }
}

// The editor's sends run in the helper: the questions about the reader (a DirectLink
// calculator's ORLIX read back there too) come here and the answer goes back.
TEST_F(ProcessSendTest, TheHelperAsksAboutTheReaderAndTakesTheAnswer) {
  const std::string ours = std::string("reader=") + ORLIX_READER_PATH;
  struct Case {
    const char* name;
    std::string setup;
    bool force;
    Question asked;
    const char* text;
  };
  // The first case has an empty setup, so the text passed on starts with a semicolon, ";log=...",
  // and its first part is empty.
  const std::vector<Case> cases = {
      {"missing, on the link port", "", false, Question::SendReader,
       "The ORLIX reader is not on the calculator. Send it too (1,377 bytes)?"},
      {"an older one of ours, on DirectLink", "usb=e003;" + ours + ";readerversion=0", false,
       Question::UpdateReader,
       "The calculator has ORLIX reader 0, older than the ORLIX reader 1 of this Orlix Maker. "
       "Replace it?"},
      {"a foreign one of our size, forced, on DirectLink", "usb=e003;reader", true,
       Question::ReplaceReader,
       "The calculator has a program named ORLIX that is not the Orlix Maker reader (1,388 "
       "bytes). Replace it with ours?"},
  };
  const std::string path = Program("cours", 500);
  for (const Case& c : cases) {
    for (const bool answer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (answer ? ", answered yes" : ", answered no"));
      std::filesystem::remove(LogPath());
      ChildProcessBackend backend(LinkHelperPath(),
                                  FakeDeviceEnvironment(c.setup + ";log=" + LogPath()));
      RecordingReporter reporter;
      reporter.answer = answer;
      SendRequest request;
      request.files = {path};
      request.readerFile = ORLIX_READER_PATH;
      request.askBeforeReader = true;
      request.force = c.force;
      const SendOutcome outcome = backend.Send(request, reporter);
      EXPECT_TRUE(outcome.sent) << outcome.reason;
      // Compares the whole list, so a second question or one of another kind fails as well.
      EXPECT_EQ(reporter.questions, std::vector<Question>{c.asked});
      ASSERT_EQ(reporter.questionTexts.size(), 1u);
      EXPECT_EQ(reporter.questionTexts[0], c.text);
      const std::vector<std::string> stored =
          answer ? std::vector<std::string>{"open", "stored ORLIX", "stored COURS", "close"}
                 : std::vector<std::string>{"open", "stored COURS", "close"};
      EXPECT_EQ(Log(), stored);
    }
  }
}

// A crash must come back as a failed outcome with a reason and not be taken for a cancel, since
// the user asked for none. The test process going on to its checks is itself part of what is
// tested.
TEST_F(ProcessSendTest, AHelperThatCrashesGivesOneSentenceAndThisProcessGoesOn) {
  ChildProcessBackend backend(LinkHelperPath(), FakeDeviceEnvironment("reader;crash"));
  RecordingReporter reporter;
  SendRequest request;
  request.files = {Program("cours", 500)};
  const SendOutcome outcome = backend.Send(request, reporter);
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(
      outcome.reason.starts_with("The transfer stopped unexpectedly (the link helper was "
                                 "ended by signal 6, SIGABRT)"))
      << outcome.reason;
  // What came before the crash was relayed.
  ASSERT_FALSE(reporter.steps.empty());
  EXPECT_EQ(reporter.steps[0], "Opening the SilverLink cable...");
}

TEST_F(ProcessSendTest, CancelStopsTheHelperWhichClosesTheCableAndStoresNothing) {
  // The calculator holds the transfer half way until the host gives up.
  ChildProcessBackend backend(LinkHelperPath(),
                              FakeDeviceEnvironment("reader;hold=9000;log=" + LogPath()));
  // Send gets its address through the request, so it has to outlive the call. It is atomic so that
  // it can be set while the transfer is being run.
  std::atomic<bool> cancel{false};
  class CancellingReporter final : public SendReporter {
   public:
    explicit CancellingReporter(std::atomic<bool>& cancel) : cancel_(cancel) {}
    void Step(const std::string&) override {}
    void Warning(const std::string&) override {}
    void Progress(int percent) override {
      // A value above 0 means that part of the document has gone out, so the cancel falls within
      // the transfer and not before it.
      if (percent > 0) cancel_ = true;
    }
    bool Confirm(Question, const std::string&) override { return false; }

   private:
    std::atomic<bool>& cancel_;
  };
  CancellingReporter reporter(cancel);
  SendRequest request;
  // Larger than the 9,000 at which the calculator holds, so the transfer can't finish before the
  // cancel is seen.
  request.files = {Program("long", 16000)};
  request.cancel = &cancel;
  const SendOutcome outcome = backend.Send(request, reporter);
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(Contains(outcome.reason, "Cancelled while sending LONG")) << outcome.reason;
  // The close in the log shows that the helper came to its own orderly end after the cancel.
  EXPECT_EQ(Log(), (std::vector<std::string>{"open", "close"}));
}

// The counterpart of the test before, for a helper that can't react. The backend is given a grace
// of 200 ms, after which Send must return by itself, still as cancelled but with a reason that
// says the helper did not stop.
TEST_F(ProcessSendTest, AHelperThatDoesNotStopWhenCancelledIsEndedAfterItsGrace) {
  // The cable's first write never returns, so the helper never looks at the cancel.
  ChildProcessBackend backend(LinkHelperPath(), FakeDeviceEnvironment("reader;stuck=0"),
                              std::chrono::milliseconds(200));
  std::atomic<bool> cancel{false};
  class CancellingReporter final : public SendReporter {
   public:
    explicit CancellingReporter(std::atomic<bool>& cancel) : cancel_(cancel) {}
    void Step(const std::string& text) override {
      // The cancel has to be set at this early step: with the first write stuck, no progress would
      // come later to set it from.
      if (text.starts_with("Opening ")) cancel_ = true;
    }
    void Warning(const std::string&) override {}
    void Progress(int) override {}
    bool Confirm(Question, const std::string&) override { return false; }

   private:
    std::atomic<bool>& cancel_;
  };
  CancellingReporter reporter(cancel);
  SendRequest request;
  request.files = {Program("long", 16000)};
  request.cancel = &cancel;
  const SendOutcome outcome = backend.Send(request, reporter);
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(Contains(outcome.reason, "did not stop in time")) << outcome.reason;
}

// The result is settled by the helper's last line, not by its exit, so a helper that stays alive
// after it must not turn a finished send into a failure. The short grace keeps the test quick.
TEST_F(ProcessSendTest, AHelperThatLingersAfterItsLastLineIsNotWaitedFor) {
  ChildProcessBackend backend(LinkHelperPath(), FakeDeviceEnvironment("reader;linger"),
                              std::chrono::milliseconds(200));
  RecordingReporter reporter;
  SendRequest request;
  request.files = {Program("cours", 500)};
  const SendOutcome outcome = backend.Send(request, reporter);
  EXPECT_TRUE(outcome) << outcome.reason;
}

TEST_F(ProcessSendTest, AHelperThatCantStartSaysSo) {
  // The path lies in the fixture's own new directory, so nothing can exist there. Environment and
  // grace are left at their defaults.
  ChildProcessBackend backend(dir_.File("no-such-helper"));
  RecordingReporter reporter;
  SendRequest request;
  request.files = {Program("cours", 500)};
  const SendOutcome outcome = backend.Send(request, reporter);
  EXPECT_FALSE(outcome);
  // The failure to start has to reach the caller as a reason in the outcome, like any other failed
  // send.
  EXPECT_TRUE(Contains(outcome.reason, "can't be started")) << outcome.reason;
}

}  // namespace
}  // namespace orlix::link
