// SPDX-License-Identifier: GPL-3.0-or-later
// The log printed by orlix-convert: CR LF breaks become LF wherever the run split them.
#include "cli/log_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/named_case.h"

namespace {

using orlix::testing::PrintTo;

struct PrintCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string printed;
};

std::string Print(const std::vector<std::string>& pieces) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&data, &size);
  EXPECT_NE(out, nullptr);
  {
    orlix::cli::LogPrinter printer{out};
    for (const std::string& piece : pieces) printer.LogAppend(piece);
    EXPECT_TRUE(printer.Finish());
  }
  std::fclose(out);
  std::string printed(data, size);
  std::free(data);
  return printed;
}

class LogPrinterTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(LogPrinterTest, PrintsLineFeedsAndEndsWithOne) {
  EXPECT_EQ(Print(GetParam().pieces), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, LogPrinterTest,
    ::testing::Values(
        PrintCase{"Empty", {}, "\n"}, PrintCase{"BreakInOnePiece", {"a\r\nb"}, "a\nb\n"},
        PrintCase{"BreakAsItsOwnPiece", {"a", "\r\n", "\r\n", "b"}, "a\n\nb\n"},
        PrintCase{"BreakSplitAcrossPieces", {"a\r", "\nb"}, "a\nb\n"},
        PrintCase{"CarriageReturnBeforeOtherText", {"a\r", "b\rc"}, "a\rb\rc\n"},
        PrintCase{"CarriageReturnsBeforeABreak", {"a\r\r", "", "\n"}, "a\r\n\n"},
        PrintCase{"CarriageReturnEndsTheLog", {"a\r"}, "a\r\n"},
        PrintCase{"LineFeedAlone", {"a\nb"}, "a\nb\n"},
        // The printer copies sixteen bytes at a time.
        PrintCase{"BreakAcrossSixteenBytes", {"0123456789abcde\r\nx"}, "0123456789abcde\nx\n"},
        PrintCase{
            "CarriageReturnEndsSixteenBytes", {"0123456789abcde\r", "\n"}, "0123456789abcde\n\n"},
        PrintCase{"BreaksFillingSixteenBytes",
                  {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\r"},
                  "\n\n\n\n\n\n\n\n\r\r\n"}),
    orlix::testing::CaseName{});

TEST(LogPrinter, LongLogArrivesWhole) {
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    pieces.push_back("WARNING : <0x" + std::to_string(i) + ">\r");
    pieces.push_back("\n");
    expected += "WARNING : <0x" + std::to_string(i) + ">\n";
  }
  EXPECT_EQ(Print(pieces), expected + "\n");
}

// Pieces of every length up to a few chunks, of text, CRs and LFs in any order, each
// against the log joined with its CR LF breaks as LF.
TEST(LogPrinter, AnyPiecesPrintAsTheJoinedLog) {
  std::mt19937 random{26};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> pieces;
    std::string joined;
    for (int k = 0; k < 50; ++k) {
      std::string piece(random() % 40, 'a');
      for (char& c : piece) c = "ab\r\n"[random() % 4];
      joined += piece;
      pieces.push_back(std::move(piece));
    }
    std::string expected;
    for (std::size_t i = 0; i < joined.size(); ++i) {
      if (!(joined[i] == '\r' && i + 1 < joined.size() && joined[i + 1] == '\n')) {
        expected += joined[i];
      }
    }
    ASSERT_EQ(Print(pieces), expected + "\n") << "round " << round;
  }
}

// A stream whose writes fail (a full disk) is told in Finish, whether the log went
// through the stream or straight to its descriptor.
TEST(LogPrinter, FailedWritesAreTold) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  {
    orlix::cli::LogPrinter printer{full};
    printer.LogAppend(std::string(200000, 'a'));
    EXPECT_FALSE(printer.Finish());
  }
  std::fclose(full);
}

// One piece longer than the printer's block, with a CR LF across the block's end.
TEST(LogPrinter, BreakAcrossTheBlockEnd) {
  std::string piece = "x";
  std::string expected = "x";
  for (int i = 0; i < 40000; ++i) {
    piece += "\r\n";
    expected += "\n";
  }
  EXPECT_EQ(Print({piece, "\r", "y"}), expected + "\ry\n");
}

}  // namespace
