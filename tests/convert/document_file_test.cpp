#include "convert/document_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "convert/cp1252.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
  TextEncoding encoding;
  LineBreakStyle lineBreaks;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAndRemembersTheForm) {
  const DocumentText document = DecodeDocument(GetParam().bytes);
  EXPECT_EQ(document.text, GetParam().text);
  EXPECT_EQ(document.encoding, GetParam().encoding);
  EXPECT_EQ(document.lineBreaks, GetParam().lineBreaks);
}

using E = TextEncoding;
using L = LineBreakStyle;

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "", "", E::Windows1252, L::CrLf},
        DecodeCase{"AsciiCrLf", "a\r\nb\r\n", "a\r\nb\r\n", E::Windows1252, L::CrLf},
        DecodeCase{"AsciiLf", "a\nb\n", "a\r\nb\r\n", E::Windows1252, L::Lf},
        DecodeCase{"LoneCr", "a\rb", "a\r\nb", E::Windows1252, L::CrLf},
        DecodeCase{"MixedBreaks", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd", E::Windows1252, L::CrLf},
        DecodeCase{"CrThenCrLf", "a\r\r\nb", "a\r\n\r\nb", E::Windows1252, L::CrLf},
        DecodeCase{"LfThenCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb", E::Windows1252, L::CrLf},
        DecodeCase{"BreaksAtBothEnds", "\nab\r", "\r\nab\r\n", E::Windows1252, L::CrLf},
        DecodeCase{"Windows1252", "caf\xE9", "caf\xE9", E::Windows1252, L::CrLf},
        DecodeCase{"Utf8", "caf\xC3\xA9\n", "caf\xE9\r\n", E::Utf8, L::Lf},
        DecodeCase{"Utf8EuroAndQuotes", "\xE2\x82\xAC \xE2\x80\x9C", "\x80 \x93", E::Utf8, L::CrLf},
        DecodeCase{"Utf8OutsideWindows1252", "\xE2\x9C\x93!", "?!", E::Utf8, L::CrLf},
        DecodeCase{"Bom", "\xEF\xBB\xBFhi", "hi", E::Utf8WithBom, L::CrLf},
        DecodeCase{"BomWithInvalidUtf8", "\xEF\xBB\xBF\xE9t", "?t", E::Utf8WithBom, L::CrLf},
        DecodeCase{"InvalidUtf8IsWindows1252", "\xC3\x28", "\xC3(", E::Windows1252, L::CrLf},
        DecodeCase{"OverlongIsWindows1252", "\xC0\xAF", "\xC0\xAF", E::Windows1252, L::CrLf},
        DecodeCase{"StopsAtNul", std::string("ab\0cd", 5), "ab", E::Windows1252, L::CrLf}),
    [](const auto& decode) { return std::string(decode.param.name); });

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  bool lossy = true;
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossy), all);
  EXPECT_FALSE(lossy);
}

struct EncodeCase {
  TextEncoding encoding;
  LineBreakStyle lineBreaks;
  std::string bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, RoundTripsByteForByte) {
  const std::string text = "caf\xE9\r\n\x80 line\r\n";
  const std::string bytes = EncodeDocument(text, GetParam().encoding, GetParam().lineBreaks);
  EXPECT_EQ(bytes, GetParam().bytes);
  const DocumentText back = DecodeDocument(bytes);
  EXPECT_EQ(back.text, text);
  EXPECT_EQ(back.encoding, GetParam().encoding);
  EXPECT_EQ(back.lineBreaks, GetParam().lineBreaks);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EncodeTest,
    ::testing::Values(EncodeCase{E::Windows1252, L::CrLf, "caf\xE9\r\n\x80 line\r\n"},
                      EncodeCase{E::Windows1252, L::Lf, "caf\xE9\n\x80 line\n"},
                      EncodeCase{E::Utf8, L::CrLf, "caf\xC3\xA9\r\n\xE2\x82\xAC line\r\n"},
                      EncodeCase{E::Utf8WithBom, L::Lf,
                                 "\xEF\xBB\xBF"
                                 "caf\xC3\xA9\n\xE2\x82\xAC line\n"}));

TEST(ReadDocumentFile, ReadsARegularFile) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("doc.txt"), "one\ntwo\n");
  const DocumentRead read = ReadDocumentFile(dir.File("doc.txt"));
  ASSERT_TRUE(read) << read.reason;
  EXPECT_EQ(read.document.text, "one\r\ntwo\r\n");
  EXPECT_EQ(read.document.lineBreaks, L::Lf);
}

TEST(ReadDocumentFile, RefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.File("missing.txt"), dir.Path().string(), dir.File("fifo")}) {
    const DocumentRead read = ReadDocumentFile(path);
    EXPECT_FALSE(read) << path;
    EXPECT_FALSE(read.reason.empty()) << path;
  }
}

}  // namespace
}  // namespace orlix::convert
