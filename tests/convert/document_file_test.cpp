// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/document_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "convert/cp1252.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

using testing::PrintTo;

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
        DecodeCase{"StopsAtNul", std::string("ab\0cd", 5), "ab", E::Windows1252, L::CrLf},
        // The separators that the editor shows as line breaks are "?", as any character
        // that Windows-1252 lacks.
        DecodeCase{"Utf8Separators",
                   "a\xE2\x80\xA8"
                   "b\xE2\x80\xA9\xC3\xA9",
                   "a?b?\xE9", E::Utf8, L::CrLf},
        // UTF-16 with its byte-order mark, in both byte orders: "Hé" CR LF, a euro sign,
        // a character beyond the BMP (a surrogate pair) and one outside Windows-1252.
        DecodeCase{"Utf16Le",
                   std::string("\xFF\xFEH\0\xE9\0\r\0\n\0\xAC\x20\x3D\xD8\x00\xDE\x2D\x4E", 18),
                   "H\xE9\r\n\x80??", E::Utf16LeWithBom, L::CrLf},
        DecodeCase{"Utf16Be",
                   std::string("\xFE\xFF\0H\0\xE9\0\r\0\n\x20\xAC\xD8\x3D\xDE\x00\x4E\x2D", 18),
                   "H\xE9\r\n\x80??", E::Utf16BeWithBom, L::CrLf},
        DecodeCase{"Utf16LeLf",
                   std::string("\xFF\xFE"
                               "a\0\n\0b\0",
                               8),
                   "a\r\nb", E::Utf16LeWithBom, L::Lf},
        // A lone surrogate and half a unit at the end are "?".
        DecodeCase{"Utf16Damaged",
                   std::string("\xFF\xFE\x00\xDC"
                               "a\0b",
                               7),
                   "?a?", E::Utf16LeWithBom, L::CrLf},
        // A UTF-16 file's NUL is a unit of two zero bytes; single zero bytes are its text.
        DecodeCase{"Utf16StopsAtNulUnit", std::string("\xFF\xFEx\0\0\0y\0", 8), "x",
                   E::Utf16LeWithBom, L::CrLf},
        // UTF-8 passes over plain runs 16 bytes at a time: a CR LF split between two
        // such blocks, and one at a block's very start, are one break each.
        DecodeCase{"Utf8BreakAcrossRunBlocks",
                   std::string(15, 'a') + "\r\n" + std::string(15, 'b') + "\r\n\xC3\xA9",
                   std::string(15, 'a') + "\r\n" + std::string(15, 'b') + "\r\n\xE9", E::Utf8,
                   L::CrLf},
        DecodeCase{"Utf8LongRunsAndLoneCrAtTheEnd",
                   std::string(40, 'x') + "\xC3\xA9" + std::string(17, 'y') + "\r",
                   std::string(40, 'x') + "\xE9" + std::string(17, 'y') + "\r\n", E::Utf8, L::CrLf},
        // The edges of Latin-1 and the C1 controls: U+0080 and U+009F have no byte,
        // U+0081 is the unassigned 0x81, U+00A0 and U+00FF are themselves.
        DecodeCase{"Utf8Latin1Edges", "\xC2\x80\xC2\x81\xC2\x9F\xC2\xA0\xC3\xBF\xC5\x93",
                   "?\x81?\xA0\xFF\x9C", E::Utf8, L::CrLf},
        // Without a BOM a sequence cut at the end, after long valid runs, makes the file
        // Windows-1252; with one, the cut lead byte is "?" and the CR after it a break.
        DecodeCase{"Utf8CutAfterLongRunsIsWindows1252",
                   std::string(20, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\xE2\x82",
                   std::string(20, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\xE2\x82",
                   E::Windows1252, L::CrLf},
        DecodeCase{"BomWithCutLeadBeforeABreak", "\xEF\xBB\xBF\xC3\r\nx\xC3", "?\r\nx?",
                   E::Utf8WithBom, L::CrLf}),
    testing::CaseName{});

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Starts as true so that the check below proves the call clears it. Bytes that Windows-1252
  // leaves undefined, such as 0x81, have to survive as well.
  bool lossy = true;
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossy), all);
  EXPECT_FALSE(lossy);
}

struct EncodeCase {
  const char* name;
  TextEncoding encoding;
  LineBreakStyle lineBreaks;
  std::string bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, RoundTripsByteForByte) {
  // The text needs a non-ASCII character and a break, or decoding could not tell the forms apart:
  // plain ASCII written as Utf8 would come back as Windows1252.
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
    ::testing::Values(
        EncodeCase{"Cp1252CrLf", E::Windows1252, L::CrLf, "caf\xE9\r\n\x80 line\r\n"},
        EncodeCase{"Cp1252Lf", E::Windows1252, L::Lf, "caf\xE9\n\x80 line\n"},
        EncodeCase{"Utf8CrLf", E::Utf8, L::CrLf, "caf\xC3\xA9\r\n\xE2\x82\xAC line\r\n"},
        EncodeCase{"Utf8WithBomLf", E::Utf8WithBom, L::Lf,
                   "\xEF\xBB\xBF"
                   "caf\xC3\xA9\n\xE2\x82\xAC line\n"},
        EncodeCase{"Utf16LeWithBomCrLf", E::Utf16LeWithBom, L::CrLf,
                   std::string("\xFF\xFE"
                               "c\0a\0f\0\xE9\0\r\0\n\0\xAC\x20 \0l\0i\0n\0e\0\r\0\n\0",
                               30)},
        EncodeCase{"Utf16BeWithBomLf", E::Utf16BeWithBom, L::Lf,
                   std::string("\xFE\xFF"
                               "\0c\0a\0f\0\xE9\0\n\x20\xAC\0 \0l\0i\0n\0e\0\n",
                               26)}),
    testing::CaseName{});

// Reading stops at the first NUL, wherever it lies in the file, and reads no further: a
// 4 GiB sparse file (zeros after its text) is read as its text.
struct NulCase {
  const char* name;
  std::string bytes;
  off_t sparseSize;  // the file is extended to this size with a hole, when not 0
  std::size_t textSize;
  // Counted in bytes from the start of the file, byte-order mark included.
  std::size_t nulOffset;
};

class ReadUpToNulTest : public ::testing::TestWithParam<NulCase> {};

TEST_P(ReadUpToNulTest, GivesTheTextBeforeTheNul) {
  testing::TempDir dir;
  const std::string path = dir.File("doc.txt");
  testing::WriteBytes(path, GetParam().bytes);
  if (GetParam().sparseSize != 0) {
    // Growing the file fills it with zeros, so the first NUL lies right after the written bytes.
    ASSERT_EQ(::truncate(path.c_str(), GetParam().sparseSize), 0);
  }
  const DocumentBytes read = ReadDocumentBytes(path);
  ASSERT_TRUE(read) << read.reason;
  EXPECT_EQ(read.bytes.size(), GetParam().textSize);
  EXPECT_EQ(read.bytes, GetParam().bytes.substr(0, GetParam().textSize));
  ASSERT_TRUE(read.nulOffset);
  EXPECT_EQ(*read.nulOffset, GetParam().nulOffset);
}

std::string WithNulAt(std::size_t offset) {
  // Nine letters follow the NUL, so reading past it would show in the result.
  std::string bytes(offset + 10, 'a');
  bytes[offset] = '\0';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadUpToNulTest,
    ::testing::Values(NulCase{"AtTheStart", std::string(1, '\0'), 0, 0, 0},
                      NulCase{"PastTheFirstRead", WithNulAt(200000), 0, 200000, 200000},
                      NulCase{"SparseFile", "text", off_t{4} << 30, 4, 4},
                      // UTF-16: the single zero bytes are text, the zero unit ends it.
                      NulCase{"Utf16", std::string("\xFF\xFEx\0y\0\0\0z\0", 10), 0, 6, 6}),
    testing::CaseName{});

// A file is read whole at every length around the sizes of its reads: a small one at the
// length it says it has and a byte more, a larger one a chunk at a time.
TEST(ReadDocumentBytes, ReadsTheWholeFileAtAnyLength) {
  testing::TempDir dir;
  const std::string path = dir.File("doc.txt");
  for (const std::size_t length : {0, 1, 65535, 65536, 65537, 262144, 262145, 300000}) {
    std::string bytes(length, 'a');
    for (std::size_t i = 0; i < length; i += 97) bytes[i] = static_cast<char>('b' + i % 20);
    testing::WriteBytes(path, bytes);
    const DocumentBytes read = ReadDocumentBytes(path);
    ASSERT_TRUE(read) << length << ": " << read.reason;
    EXPECT_EQ(read.bytes, bytes) << length;
    EXPECT_FALSE(read.nulOffset) << length;
  }
}

// Above the limit a document is refused, unless a NUL cuts it within the limit.
TEST(ReadDocumentBytes, RefusesTextBeyondTheLimit) {
  testing::TempDir dir;
  const std::string big = dir.File("big.txt");
  testing::WriteBytes(big, std::string(1001, 'a'));
  // The limit is inclusive: 1001 bytes are refused at 1000 and accepted at 1001. A refusal hands
  // back no partial text.
  const DocumentBytes refused = ReadDocumentBytes(big, 1000);
  EXPECT_EQ(refused.status, FileStatus::TooLarge);
  EXPECT_EQ(refused.reason, DOCUMENT_TOO_LARGE);
  EXPECT_TRUE(refused.bytes.empty());

  EXPECT_TRUE(ReadDocumentBytes(big, 1001));
  const std::string cut = dir.File("cut.txt");
  // The file has 1010 bytes, but only the 1000 before the NUL count, so it just fits.
  testing::WriteBytes(cut, WithNulAt(1000));
  EXPECT_TRUE(ReadDocumentBytes(cut, 1000));
}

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
  // Opening a FIFO for reading normally blocks until a writer appears. None comes here, so a
  // reader that simply opened the path would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.File("missing.txt"), dir.Path().string(), dir.File("fifo")}) {
    const DocumentRead read = ReadDocumentFile(path);
    EXPECT_FALSE(read) << path;
    EXPECT_FALSE(read.reason.empty()) << path;
  }
}

}  // namespace
}  // namespace orlix::convert
