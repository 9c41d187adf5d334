// orlix-convert on text documents: every byte of the program file and every line of the
// printed log, worked out by hand from the rules of the scan, the map and the tags.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/acceptance/expected_program.h"

namespace orlix::acceptance {
namespace {

const std::string NOT_TWO = "REASON : There must only be 2 hexadecimal characters";
const std::string INVALID = "REASON : Hexadecimal value invalid";

struct DocumentCase {
  const char* name;
  std::string document;              // the file's bytes
  Bytes content;                     // between the launcher and the trailer
  std::vector<std::string> entries;  // log lines between the size line and the summary
};

void PrintTo(const DocumentCase& param, std::ostream* out) {
  *out << param.name;
}

class TextDocumentTest : public ::testing::TestWithParam<DocumentCase> {
 protected:
  testing::TempDir dir_;
};

TEST_P(TextDocumentTest, GivesTheWholeFileAndLog) {
  const DocumentCase& param = GetParam();
  testing::WriteBytes(dir_.File("doc.txt"), param.document);
  const CommandRun run = RunConvert({"doc.txt"}, dir_.Path().string());
  EXPECT_EQ(run.status, 0);
  // A document cut at a NUL byte says so on stderr; nothing else goes there.
  const std::size_t nul = param.document.find('\0');
  EXPECT_EQ(run.err, nul == std::string::npos
                         ? ""
                         : "orlix-convert: warning: doc.txt holds a NUL byte at offset " +
                               std::to_string(nul) + "; only the text before it is converted\n");
  EXPECT_EQ(run.out, PrintedLog("doc.8xp", param.content.size(), param.entries, 0));
  EXPECT_BYTES_EQ(ProgramFile("DOC", false, param.content),
                  testing::ReadBytes(dir_.File("doc.8xp")));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TextDocumentTest,
    ::testing::Values(
        DocumentCase{"Empty", "", {}, {}},
        DocumentCase{"WorkedTitle",
                     "Hi\r\n<center>Title<center>",
                     ToBytes("Hi") + Bytes{0x00, 0xFB} + ToBytes("Title") + Bytes{0x00, 0xFB},
                     {}},
        DocumentCase{
            "WorkedHexLog", "Hi<0x41>", ToBytes("HiA"), {"", "INFO : <0x41> Chain converted"}},
        // Line breaks of any style reach the converter as CR LF.
        DocumentCase{
            "LoneLfAndCr",
            "a\nb\rc\r\n",
            ToBytes("a") + Bytes{0x00} + ToBytes("b") + Bytes{0x00} + ToBytes("c") + Bytes{0x00},
            {}},
        DocumentCase{"CrLfAtTheEnd", "x\r\n\r\n", Bytes{'x', 0x00, 0x00}, {}},
        // Characters: the map's own quirks.
        DocumentCase{"MapQuirks",
                     "[]\\~\x80\x9A\x8A\xF7\xFF\xDF\xA0|",
                     {0xC1, 0x5D, 0x5C, 0x7E, 0x44, 0x55, 0x53, 0x25, 0xFF, 0xBC, 0x20, 0x7C},
                     {}},
        DocumentCase{"AccentsAndMissing",
                     "\xE9\xC9\xE0\xF4\xF9\x89\x7F\x01",
                     {0x96, 0x92, 0x8F, 0xA8, 0xAF, 0xE0, 0xE0, 0xE0},
                     {}},
        DocumentCase{"Utf8IsReadAsItsCharacters",
                     "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE2\x9C\x93",
                     {0x96, 't', 0x96, 0x20, 0x44, 0x20, '?'},
                     {}},
        DocumentCase{"Utf8WithByteOrderMark",
                     "\xEF\xBB\xBF\xC3\xA7"
                     "a",
                     {0xB3, 'a'},
                     {}},
        DocumentCase{"TextAfterANulIsNotRead", std::string("ab\0cd", 5), ToBytes("ab"), {}},
        // Spaces: runs, after TAB, after a hex tag of value 6 and of other values.
        DocumentCase{"SpaceRuns",
                     " a  b   c d ",
                     {0x20, 'a', 0x06, 0x06, 'b', 0x06, 0x06, 0x06, 'c', 0x20, 'd', 0x20},
                     {}},
        DocumentCase{"SpacesAfterTab", "\t \t\t  x", {0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 'x'}, {}},
        DocumentCase{"SpaceAfterHexSix",
                     "<0x06> a",
                     {0x06, 0x06, 'a'},
                     {"", "INFO : <0x06> Chain converted"}},
        DocumentCase{"SpaceAfterHexNine",
                     "<0x09> a",
                     {0x09, 0x20, 'a'},
                     {"", "INFO : <0x09> Chain converted"}},
        DocumentCase{"SpaceAfterHexSpace",
                     "<0x20> a",
                     {0x20, 0x20, 'a'},
                     {"", "INFO : <0x20> Chain converted"}},
        DocumentCase{"SpaceBeforeALineBreak", "a \r\n b", {'a', 0x20, 0x00, 0x20, 'b'}, {}},
        // Centre tags: a line starts at the beginning, after a line break, after any 0x00.
        DocumentCase{"CentreAfterHexZero",
                     "a<0x00><center>b",
                     {'a', 0x00, 0xFB, 'b'},
                     {"", "INFO : <0x00> Chain converted"}},
        DocumentCase{"CentreAfterTab", "\t<center>", {0x06, 0x00, 0xFB}, {}},
        DocumentCase{"CentreAfterInverse", "<inverse><center>", {0xFC, 0x00, 0xFB}, {}},
        DocumentCase{"CentreAfterHexNewlineByte",
                     "<0x0A><center>",
                     {0x0A, 0x00, 0xFB},
                     {"", "INFO : <0x0A> Chain converted"}},
        DocumentCase{"CentreAfterCentre", "a<center><center>", {'a', 0x00, 0xFB, 0x00, 0xFB}, {}},
        DocumentCase{
            "CentreSwallowsOneLineBreak", "a<center>\r\n\r\nb", {'a', 0x00, 0xFB, 0x00, 'b'}, {}},
        DocumentCase{"CentreAfterLineBreakKeepsTheNext",
                     "a\r\n<center>\r\nb",
                     {'a', 0x00, 0xFB, 0x00, 'b'},
                     {}},
        DocumentCase{
            "CentreAtTheStartKeepsTheNext", "<center>\r\n<center>", {0xFB, 0x00, 0xFB}, {}},
        DocumentCase{"CentreAfterSpace", "a <center>b", {'a', 0x20, 0x00, 0xFB, 'b'}, {}},
        DocumentCase{"CentreAtTheEnd", "ab<center>", {'a', 'b', 0x00, 0xFB}, {}},
        DocumentCase{
            "CutCentreTag", "ab<center", {'a', 'b', 0x3C, 'c', 'e', 'n', 't', 'e', 'r'}, {}},
        DocumentCase{
            "InverseKeepsLineBreaks", "a<inverse>\r\n<inverse>b", {'a', 0xFC, 0x00, 0xFC, 'b'}, {}},
        // Hex tags: every one starts its entry after an empty line.
        DocumentCase{"HexMarkerBytes",
                     "<0xFB><0xfe><0xFF>",
                     {0xFB, 0xFE, 0xFF},
                     {"", "INFO : <0xFB> Chain converted", "", "INFO : <0xfe> Chain converted", "",
                      "INFO : <0xFF> Chain converted"}},
        DocumentCase{
            "HexSignIsNotADigit", "<0x-1>", ToBytes("<0x-1>"), {"", "WARNING : <0x-1>", INVALID}},
        DocumentCase{"HexBlankIsNotADigit",
                     "<0x 1>",
                     {'<', '0', 'x', 0x20, '1', '>'},
                     {"", "WARNING : <0x 1>", INVALID}},
        DocumentCase{"HexClosingIsTheFifteenth",
                     "<0x12345678901>",
                     ToBytes("<0x12345678901>"),
                     {"", "WARNING : <0x12345678901>", NOT_TWO}},
        DocumentCase{"HexSixteenCharacters",
                     "<0x123456789012>",
                     ToBytes("<0x123456789012>"),
                     {"", "WARNING : <0x123456789012...", NOT_TWO}},
        DocumentCase{"HexExcerptStopsAtTheFirstClosing",
                     "<0xabc>d>",
                     ToBytes("<0xabc>d>"),
                     {"", "WARNING : <0xabc>", NOT_TWO}},
        DocumentCase{"HexFifteenToTheEnd",
                     "<0x123456789012",
                     ToBytes("<0x123456789012"),
                     {"", "WARNING : <0x123456789012...", NOT_TWO}},
        DocumentCase{"HexFourteenToTheEnd",
                     "<0x12345678901",
                     ToBytes("<0x12345678901"),
                     {"", "WARNING : <0x12345678901", NOT_TWO}},
        DocumentCase{
            "HexExcerptAtTheEnd", "x<0xab", ToBytes("x<0xab"), {"", "WARNING : <0xab", NOT_TWO}},
        DocumentCase{"HexOpeningAtTheEnd", "<0x", ToBytes("<0x"), {"", "WARNING : <0x", NOT_TWO}},
        DocumentCase{"HexExcerptCutInALineBreak",
                     "<0x12345678901\r\nx",
                     ToBytes("<0x12345678901") + Bytes{0x00, 'x'},
                     {"", "WARNING : <0x12345678901\r...", NOT_TWO}},
        DocumentCase{"HexExcerptOverALineBreak",
                     "<0x1\r\n2>",
                     {'<', '0', 'x', '1', 0x00, '2', '>'},
                     {"", "WARNING : <0x1", "2>", NOT_TWO}},
        DocumentCase{"HexExcerptHoldsATagThatConverts",
                     "<0x<0x41>",
                     ToBytes("<0xA"),
                     {"", "WARNING : <0x<0x41>", NOT_TWO, "", "INFO : <0x41> Chain converted"}},
        DocumentCase{"HexExcerptOfAccents",
                     "<0x\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9",
                     Bytes{'<', '0', 'x'} + Bytes(13, 0x96),
                     {"",
                      "WARNING : <0x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9...",
                      NOT_TWO}},
        DocumentCase{
            "HexCaseMatters", "<0X41><CENTER><Inverse>", ToBytes("<0X41><CENTER><Inverse>"), {}},
        DocumentCase{"OnlyTags",
                     "<inverse><0x41><center><IMG<0xZZ>",
                     {0xFC, 0x41, 0x00, 0xFB, '<', 'I', 'M', 'G', '<', '0', 'x', 'Z', 'Z', '>'},
                     {"", "INFO : <0x41> Chain converted", "", "WARNING : <0xZZ>", INVALID}}),
    [](const auto& param) { return std::string(param.param.name); });

struct NameCase {
  const char* name;
  std::string programPath;  // -o, relative to the working folder
  std::string calcName;     // up to 8 bytes
};

void PrintTo(const NameCase& param, std::ostream* out) {
  *out << param.name;
}

class ProgramNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  testing::TempDir dir_;
};

TEST_P(ProgramNameTest, NamesTheProgramAfterTheFileName) {
  const NameCase& param = GetParam();
  std::filesystem::create_directories(dir_.Path() / "a.b" / "c");
  testing::WriteBytes(dir_.File("doc.txt"), "x");
  const CommandRun run =
      RunConvert({"--cut-words", "-o", param.programPath, "doc.txt"}, dir_.Path().string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, PrintedLog(param.programPath, 1, {}, 0));
  EXPECT_BYTES_EQ(ProgramFile(param.calcName, true, ToBytes("x")),
                  testing::ReadBytes(dir_.File(param.programPath)));
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramNameTest,
                         ::testing::Values(NameCase{"LowerCase", "cours.8xp", "COURS"},
                                           NameCase{"CutToEight", "chapitre12.8xp", "CHAPITRE"},
                                           NameCase{"DotInside", "my.notes.8xp", "MY.NOTES"},
                                           NameCase{"FolderWithDot", "a.b/c/prog", "PROG"},
                                           NameCase{"BackslashSeparates", "a.b/x\\y z.8xp", "Y Z"},
                                           NameCase{"OnlyAnExtension", "a.b/.8xp", ""},
                                           NameCase{"HiddenStyle", ".hidden.8xp", ".HIDDEN"},
                                           NameCase{"EndsWithADot", "prog.", "PROG"},
                                           NameCase{"DigitsAndSigns", "1-2_3!.8xp", "1-2_3!"},
                                           NameCase{"AccentsStay", "\xC3\xA9t\xC3\xA9.8xp",
                                                    "\xE9T\xE9"},
                                           NameCase{"DotDotFolder", "./a.b/c/../Z9.8xp", "Z9"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConvertCommand, DefaultProgramPathAndOptionByte) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "docs");
  testing::WriteBytes(dir.File("docs/Lesson.two.txt"), "ab");
  const CommandRun run = RunConvert({"docs/Lesson.two.txt"}, dir.Path().string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, PrintedLog("docs/Lesson.two.8xp", 2, {}, 0));
  EXPECT_BYTES_EQ(ProgramFile("LESSON.T", false, ToBytes("ab")),
                  testing::ReadBytes(dir.File("docs/Lesson.two.8xp")));
}

// 65396 content bytes make the largest data section the 16-bit fields can hold.
TEST(ConvertCommand, LargestDocumentAndOneByteMore) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("doc.txt"), std::string(65395, 'a') + "<0x0A>");
  CommandRun run = RunConvert({"doc.txt"}, dir.Path().string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, PrintedLog("doc.8xp", 65396, {"", "INFO : <0x0A> Chain converted"}, 0));
  EXPECT_BYTES_EQ(ProgramFile("DOC", false, Bytes(65395, 'a') + Bytes{0x0A}),
                  testing::ReadBytes(dir.File("doc.8xp")));

  testing::WriteBytes(dir.File("doc.txt"), std::string(65396, 'a') + "<0x0A>");
  run = RunConvert({"doc.txt"}, dir.Path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.out,
      JoinLines({"Orlix Maker v1.0 beta - Conversion started", "", "INFO : File creation : doc.8xp",
                 "INFO : Size on the calculator : 65532 bytes", "", "ERROR : doc.8xp",
                 "REASON : The document is too large for the calculator", "",
                 "Conversion done : 1 Error(s), 0 Warning(s)"}));
  // The file of the run before is left as it was.
  EXPECT_BYTES_EQ(ProgramFile("DOC", false, Bytes(65395, 'a') + Bytes{0x0A}),
                  testing::ReadBytes(dir.File("doc.8xp")));
}

TEST(ConvertCommand, FileThatCannotBeCreatedGivesTheErrorLogAndStatusOne) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("doc.txt"), "<0x41>");
  const CommandRun run = RunConvert({"-o", "none/X.8xp", "doc.txt"}, dir.Path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            JoinLines({"Orlix Maker v1.0 beta - Conversion started", "", "ERROR : none/X.8xp",
                       "REASON : Specified file creation is impossible", "",
                       "Conversion done : 1 Error(s), 0 Warning(s)"}));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none"));
}

}  // namespace
}  // namespace orlix::acceptance
