// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting a document into several programs: each part a valid program, the parts
// together the whole stream, cut where the reader loses nothing.
#include "convert/split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "convert/program_sizer.h"
#include "convert/stream_codes.h"
#include "picture/decoder.h"
#include "tests/convert/ti_file_reader.h"
#include "tests/picture/counting_decoder.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/interrupted_set.h"
#include "tests/support/program_file_check.h"
#include "tests/support/split_check.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::RecordingSink;
using testing::TempDir;

constexpr std::int32_t SIZE_OVERHEAD = 135;

// Checks that the parts are the whole stream so cut, never inside an image block.
testing::StreamCut ExpectPartsAreTheStreamCut(const Bytes& whole, const std::vector<Bytes>& parts) {
  testing::StreamCut cutting = testing::MatchStreamCut(whole, parts);
  EXPECT_TRUE(cutting.matched) << "the parts are not the stream cut in pieces";
  return cutting;
}

class SplitTest : public ::testing::Test {
 protected:
  ConversionRequest Request(const std::string& text, const std::string& file = "cours.8xp") {
    ConversionRequest request;
    request.text = text;
    request.programPath = dir_.File(file);
    request.startDir = dir_.Path().string();
    return request;
  }
  // The content of the document converted whole (past the calculator's limit too).
  Bytes WholeContent(const std::string& text) {
    TempDir other;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".bmp") {
        std::filesystem::copy(entry.path(), other.Path() / entry.path().filename());
      }
    }
    ConversionRequest request = Request(text);
    request.programPath = other.File("whole.8xp");
    request.startDir = other.Path().string();
    NullSink sink;
    if (!ConvertDocument(std::move(request), sink)) return {};
    return testing::ContentOf(ReadBytes(other.File("whole.8xp")));
  }
  // Splits, checks every part as link software reads it and gives their contents.
  std::vector<Bytes> Split(const std::string& text, std::int32_t largest,
                           ContainerForm container = ContainerForm::Ti83) {
    ConversionRequest request = Request(text);
    request.container = container;
    request.split = largest;
    outcome_ = ConvertDocument(std::move(request), sink_);
    EXPECT_EQ(outcome_.errorCount, 0) << sink_.log;
    std::vector<Bytes> contents;
    // The outcome names the files for whoever sends them next.
    for (std::size_t k = 0; k < outcome_.parts.size(); ++k) {
      const SplitPart& part = outcome_.parts[k];
      const testing::TiFile file = testing::ReadTiFile(part.path);
      EXPECT_TRUE(file.read) << part.path << ": " << file.problem;
      EXPECT_TRUE(file.checksumValid) << part.path;
      EXPECT_EQ(file.model, container == ContainerForm::Ti83 ? "TI83" : "TI83P");
      EXPECT_EQ(file.name, "COURS" + std::to_string(k + 1));
      contents.push_back(testing::ContentOfVariable(file));
      EXPECT_EQ(contents.back().size(), static_cast<std::size_t>(part.contentSize));
    }
    return contents;
  }
  bool Noted(SplitNote::Kind kind) const {
    for (const SplitNote& note : outcome_.notes) {
      if (note.kind == kind) return true;
    }
    return false;
  }

  TempDir dir_;
  RecordingSink sink_;
  ConversionOutcome outcome_;
};

// Paragraphs, centred titles and inverse and centred passages that run over many lines.
std::string Book(int paragraphs) {
  std::string text;
  for (int p = 0; p < paragraphs; ++p) {
    if (p % 5 == 0) text += "<center>Chapter " + std::to_string(p) + "<center>\r\n";
    if (p % 7 == 3) text += "<inverse>";
    if (p % 11 == 6) text += "<center>\r\n";
    for (int line = 0; line < 4 + p % 3; ++line) {
      text += "Line " + std::to_string(line) + " of paragraph " + std::to_string(p) +
              ", with  some words\r\n";
    }
    if (p % 7 == 5) text += "end of the inverse passage<inverse>\r\n";
    if (p % 11 == 9) text += "<center>\r\n";
    text += "\r\n";
  }
  return text;
}

TEST_F(SplitTest, PartsAreTheWholeStreamWithTheStateCarriedAcrossEachCut) {
  const std::string text = Book(80);
  const Bytes whole = WholeContent(text);
  for (const std::int32_t largest : {600, 1000, 2500}) {
    const std::vector<Bytes> parts = Split(text, largest);
    ASSERT_GT(parts.size(), 2u) << largest;
    for (const SplitPart& part : outcome_.parts) {
      EXPECT_LE(part.contentSize + SIZE_OVERHEAD, largest) << part.path;
    }
    const testing::StreamCut cutting = ExpectPartsAreTheStreamCut(whole, parts);
    EXPECT_GT(cutting.reopened, 0u) << "no cut inside a passage at " << largest;
    // Every cut is at a line end.
    for (const std::size_t cut : cutting.cuts) {
      EXPECT_TRUE(whole[cut - 1] == MARK_NEWLINE ||
                  (whole[cut - 1] == MARK_CENTER && whole[cut - 2] == MARK_NEWLINE))
          << cut;
    }
    EXPECT_TRUE(outcome_.notes.empty());
  }
}

TEST_F(SplitTest, CutsPreferAnEmptyLineThenACentredLine) {
  // 30-character lines; one empty line and one centred line in the second half.
  const std::string line(28, 'a');
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += line + "\r\n";
    if (i == 20) text += "\r\n";
    if (i == 25) text += "<center>Title<center>\r\n";
  }
  // Room for about 30 lines in the first part.
  const std::int32_t largest = SIZE_OVERHEAD + 5 + 30 * 29;
  std::vector<Bytes> parts = Split(text, largest);
  ASSERT_GE(parts.size(), 2u);
  const Bytes& first = parts[0];
  EXPECT_EQ(first.size(), 21u * 29 + 1) << "not cut at the empty line";

  // Without the empty line the centred line wins over the line ends after it.
  std::string noEmpty = text;
  noEmpty.erase(noEmpty.find("\r\n\r\n"), 2);
  parts = Split(noEmpty, largest);
  ASSERT_GE(parts.size(), 2u);
  const std::size_t beforeTitle = 26u * 29;
  EXPECT_TRUE(parts[0].size() == beforeTitle || parts[0].size() == beforeTitle + 8)
      << parts[0].size();
  ExpectPartsAreTheStreamCut(WholeContent(noEmpty), parts);
}

TEST_F(SplitTest, LineLongerThanAPartIsCutAtSpacesAndNoted) {
  std::string words;
  while (words.size() < 3000) words += "word ";
  const std::string text = "<inverse>" + words + "<inverse>\r\nshort line";
  const std::vector<Bytes> parts = Split(text, 500);
  ASSERT_GT(parts.size(), 5u);
  const testing::StreamCut cutting = ExpectPartsAreTheStreamCut(WholeContent(text), parts);
  EXPECT_GT(cutting.reopened, 0u);
  const Bytes whole = WholeContent(text);
  for (const std::size_t cut : cutting.cuts) EXPECT_EQ(whole[cut - 1], 0x20) << cut;
  EXPECT_TRUE(Noted(SplitNote::Kind::CutInLine));

  // No space at all: cut between characters, noted as such.
  const std::string solid(2000, 'x');
  const std::vector<Bytes> solidParts = Split(solid, 500);
  ASSERT_EQ(solidParts.size(), 6u);
  for (const Bytes& part : solidParts) EXPECT_LE(part.size() + SIZE_OVERHEAD, 500u);
  ExpectPartsAreTheStreamCut(WholeContent(solid), solidParts);
  EXPECT_TRUE(Noted(SplitNote::Kind::CutInWord));
}

TEST_F(SplitTest, PicturesAreNeverCutAndOneLargerThanAPartStandsAlone) {
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(40, 30), dir_.File("small.bmp")));
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(96, 200), dir_.File("tall.bmp")));
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "Before picture " + std::to_string(i) + "\r\n<IMG:small.bmp:100%:384>";
    text += i % 2 == 0 ? "\r\n" : "after it\r\n";
  }
  const Bytes whole = WholeContent(text);
  const std::vector<Bytes> parts = Split(text, 700);
  ASSERT_GT(parts.size(), 5u);
  ExpectPartsAreTheStreamCut(whole, parts);
  for (const SplitPart& part : outcome_.parts) EXPECT_LE(part.contentSize + SIZE_OVERHEAD, 700);
  EXPECT_TRUE(outcome_.notes.empty());

  // A 96 x 200 picture is a block of 2,524 bytes: a part of its own, noted.
  const std::string withTall = text + "<IMG:tall.bmp:100%:384>" + text;
  const std::vector<Bytes> tallParts = Split(withTall, 700);
  ExpectPartsAreTheStreamCut(WholeContent(withTall), tallParts);
  ASSERT_TRUE(Noted(SplitNote::Kind::PartTooLarge));
  std::size_t oversized = 0;
  for (const SplitPart& part : outcome_.parts) {
    if (part.contentSize + SIZE_OVERHEAD > 700) ++oversized;
  }
  EXPECT_EQ(oversized, 1u);
}

TEST_F(SplitTest, PicturesBesideTheDocumentAreFoundWhenSplitting) {
  // The pictures lie beside the document, not in the start folder.
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(40, 30), dir_.File("small.bmp")));
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "Line " + std::to_string(i) + "\r\n<IMG:small.bmp:100%:384>\r\n";
  const Bytes whole = WholeContent(text);
  TempDir elsewhere;
  ConversionRequest request = Request(text);
  request.startDir = elsewhere.Path().string();
  request.documentDir = dir_.Path().string();
  request.split = 700;
  outcome_ = ConvertDocument(std::move(request), sink_);
  EXPECT_EQ(outcome_.errorCount, 0) << sink_.log;
  EXPECT_EQ(outcome_.warningCount, 0) << sink_.log;
  std::vector<Bytes> parts;
  for (const SplitPart& part : outcome_.parts) {
    parts.push_back(testing::ContentOfVariable(testing::ReadTiFile(part.path)));
  }
  ASSERT_GT(parts.size(), 2u);
  ExpectPartsAreTheStreamCut(whole, parts);
}

TEST_F(SplitTest, CutsInsideLinesKeepHardSpacesAndTheLinesPassages) {
  // A space is hard before a space or after a hard space (a hex tag can give one), so a
  // cut between spaces has to know the byte before it; and a cut before a tag of the
  // same line carries the passages as they were at the cut, not after the tag. Every
  // part size puts the cuts in other places.
  std::string words;
  std::string spaced;
  std::string afterHex;
  while (words.size() < 1500) {
    words += "ab  c   d ";
    spaced += "<center>x  y <center>  z ";
    afterHex += "ab<0x06> cd<0x06>  ef ";
  }
  for (const std::string& line : {words, "<inverse>" + spaced + "<inverse>", afterHex}) {
    const Bytes whole = WholeContent(line);
    for (std::int32_t largest = 300; largest < 320; ++largest) {
      const std::vector<Bytes> parts = Split(line, largest);
      ASSERT_GT(parts.size(), 3u) << largest;
      SCOPED_TRACE(line.substr(0, 12) + " in parts of " + std::to_string(largest));
      ExpectPartsAreTheStreamCut(whole, parts);
    }
  }
}

TEST_F(SplitTest, DocumentThatFitsIsOneFileAsWithoutSplitting) {
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(40, 30), dir_.File("small.bmp")));
  const std::string text = Book(3) + "<IMG:small.bmp:100%:384>\r\n" + Book(2);
  RecordingSink plainSink;
  ConversionRequest plain = Request(text, "plain.8xp");
  ASSERT_TRUE(ConvertDocument(std::move(plain), plainSink));

  testing::CountingDecoder decoder;
  ConversionRequest request = Request(text);
  request.pictureDecoder = &decoder;
  request.split = 0;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink_);
  EXPECT_TRUE(outcome);
  EXPECT_TRUE(outcome.parts.empty());
  EXPECT_TRUE(outcome.parts.empty());
  EXPECT_EQ(decoder.loads, 1) << "the picture was decoded again";
  const Bytes split = ReadBytes(dir_.File("cours.8xp"));
  Bytes expected = ReadBytes(dir_.File("plain.8xp"));
  // The name field differs by the file's name only.
  const std::array<std::uint8_t, 8> cours{'C', 'O', 'U', 'R', 'S', 0, 0, 0};
  const std::array<std::uint8_t, 8> plainName{'P', 'L', 'A', 'I', 'N', 0, 0, 0};
  std::uint32_t checksum = expected[expected.size() - 2] | expected[expected.size() - 1] << 8;
  for (std::size_t i = 0; i < 8; ++i) {
    checksum = checksum - plainName[i] + cours[i];
    expected[OFFSET_NAME + i] = cours[i];
  }
  expected[expected.size() - 2] = static_cast<std::uint8_t>(checksum);
  expected[expected.size() - 1] = static_cast<std::uint8_t>(checksum >> 8);
  EXPECT_BYTES_EQ(expected, split);
  // The same log, and the bar moved the same way, one report of 10 aside: that one stands
  // for the file's creation, which a split run can only do once the sizing pass is over.
  std::string plainLog = plainSink.log;
  plainLog.replace(plainLog.find("plain.8xp"), 9, "cours.8xp");
  EXPECT_EQ(testing::LogLines(sink_.log), testing::LogLines(plainLog));
  std::vector<int> plainPositions = plainSink.positions;
  plainPositions.erase(plainPositions.begin());
  EXPECT_EQ(sink_.positions, plainPositions);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("COURS1.8xp")));
}

TEST_F(SplitTest, OneLogWithEachPartsEntries) {
  const std::string text = std::string(300, 'a') + "\r\n" + std::string(300, 'b') + "\r\n<0x41>";
  const std::vector<Bytes> parts = Split(text, 500);
  ASSERT_EQ(parts.size(), 2u);
  const std::string folder = dir_.Path().string() + "/";
  EXPECT_EQ(testing::LogLines(sink_.log),
            (std::vector<std::string>{"Orlix Maker v1.0 beta - Conversion started", "",
                                      "INFO : File creation : " + folder + "COURS1.8xp",
                                      "INFO : Size on the calculator : 436 bytes", "",
                                      "INFO : File creation : " + folder + "COURS2.8xp",
                                      "INFO : Size on the calculator : 437 bytes", "",
                                      "INFO : <0x41> Chain converted", "",
                                      "Conversion done : 0 Error(s), 0 Warning(s)"}));
  EXPECT_EQ(sink_.positions, (std::vector<int>{10, 30, 100}));
  // The TI-83 Plus form splits the same way.
  const std::vector<Bytes> plusParts = Split(text, 500, ContainerForm::Ti83Plus);
  EXPECT_EQ(plusParts, parts);
}

TEST_F(SplitTest, PartsAreReplacedAsASet) {
  const std::string text = Book(40);
  testing::WriteBytes(dir_.File("COURS1.8xp"), "old first part");
  std::filesystem::create_directory(dir_.File("COURS3.8xp"));
  ConversionRequest request = Request(text);
  request.split = 1000;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink_);
  EXPECT_EQ(outcome.errorCount, 1);
  EXPECT_TRUE(outcome.parts.empty());
  EXPECT_NE(sink_.log.find("ERROR : " + dir_.File("COURS3.8xp")), std::string::npos) << sink_.log;
  EXPECT_EQ(testing::ReadText(dir_.File("COURS1.8xp")), "old first part");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "something was left behind";
}

// A re-split into fewer parts, or a document that now fits, takes the old parts of the
// same base that the new set lacks with it; files that only look like parts stay.
TEST_F(SplitTest, OldPartsTheNewSetLacksGoWithItAndNothingElse) {
  const auto partNames = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("COURS")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string text = Book(40);
  const std::vector<Bytes> many = Split(text, 500);
  ASSERT_GT(many.size(), 4u);
  const std::size_t count = many.size();
  // Named as a part but not a program of that name, or of another base.
  testing::WriteBytes(dir_.File("COURS99.8xp"), "the user's own notes");
  std::filesystem::copy_file(dir_.File("COURS2.8xp"), dir_.File("COURS98.8xp"));
  testing::WriteBytes(dir_.File("COURSE1.8xp"), "another document's part");

  const std::vector<Bytes> fewer = Split(text.substr(0, text.size() / 3), 500);
  ASSERT_LT(fewer.size(), count);
  std::vector<std::string> gone;
  for (std::size_t k = fewer.size() + 1; k <= count; ++k) {
    gone.push_back(dir_.File("COURS" + std::to_string(k) + ".8xp"));
  }
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(outcome_.removedParts, gone);
  std::vector<std::string> left;
  for (std::size_t k = 1; k <= fewer.size(); ++k)
    left.push_back("COURS" + std::to_string(k) + ".8xp");
  left.insert(left.end(), {"COURS98.8xp", "COURS99.8xp", "COURSE1.8xp"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(partNames(), left);

  // Now it fits: one program at the program path, and no part of the old set.
  ConversionRequest shorter = Request("short now\r\n");
  shorter.split = 500;
  outcome_ = ConvertDocument(std::move(shorter), sink_);
  EXPECT_EQ(outcome_.errorCount, 0);
  EXPECT_EQ(outcome_.removedParts.size(), fewer.size());
  EXPECT_TRUE(std::filesystem::exists(dir_.File("cours.8xp")));
  EXPECT_EQ(partNames(), (std::vector<std::string>{"COURS98.8xp", "COURS99.8xp", "COURSE1.8xp"}));
}

// A run into memory gives the bytes and outcome a run onto the disk gives, and leaves the
// target's folder as it was: no staged or hidden file, no old part removed, and a set that
// a killed run left there not finished (the next run onto the disk finishes it).
TEST_F(SplitTest, RunIntoMemoryGivesTheSameProgramsAndTouchesNoFolder) {
  const std::string text = Book(40);
  const std::vector<Bytes> onDisk = Split(text, 800);
  ASSERT_GT(onDisk.size(), 2u);
  const std::vector<SplitPart> diskParts = outcome_.parts;
  // An earlier split's part that a run onto the disk would remove, and a set half in place.
  NullSink oldSink;
  const std::string oldPart = "COURS" + std::to_string(onDisk.size() + 1) + ".8xp";
  ASSERT_TRUE(ConvertDocument(Request("an earlier part\r\n", oldPart), oldSink));
  const testing::InterruptedSet interrupted =
      testing::LeaveInterruptedSet(dir_.Path().string(), "NOTES1.8xp");
  const auto before = testing::FolderContents(dir_.Path().string());

  const struct {
    const char* name;
    bool split;
  } cases[] = {{"split in parts", true}, {"whole", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileOpener memory;
    RecordingSink sink;
    if (c.split) {
      ConversionRequest request = Request(text);
      request.split = 800;
      const ConversionOutcome outcome = ConvertDocument(std::move(request), sink, memory);
      ASSERT_TRUE(outcome) << sink.log;
      EXPECT_TRUE(outcome.removedParts.empty());
      ASSERT_EQ(memory.Files().size(), diskParts.size());
      ASSERT_EQ(outcome.parts.size(), diskParts.size());
      for (std::size_t k = 0; k < diskParts.size(); ++k) {
        EXPECT_EQ(memory.Files()[k].path, diskParts[k].path);
        EXPECT_EQ(outcome.parts[k].textStart, diskParts[k].textStart);
        EXPECT_EQ(outcome.parts[k].streamStart, diskParts[k].streamStart);
        EXPECT_BYTES_EQ(ReadBytes(diskParts[k].path), memory.Files()[k].bytes);
      }
    } else {
      ASSERT_TRUE(ConvertDocument(Request("short\r\n", "COURS1.8xp"), sink, memory)) << sink.log;
      ASSERT_EQ(memory.Files().size(), 1u);
    }
    EXPECT_EQ(testing::FolderContents(dir_.Path().string()), before);
  }

  // The fixture is what a run onto the disk acts on: it finishes the set and removes the
  // earlier part.
  NullSink sink;
  ConversionRequest finishing = Request(text);
  finishing.split = 800;
  ASSERT_TRUE(ConvertDocument(std::move(finishing), sink));
  EXPECT_EQ(testing::ReadText(interrupted.part), "new part");
  EXPECT_FALSE(std::filesystem::exists(interrupted.journal));
  EXPECT_FALSE(std::filesystem::exists(dir_.File(oldPart)));
}

// The status bar's measure with splitting on: the programs a split run writes, each
// with its size, and the whole document when it fits in one.
TEST_F(SplitTest, SizerGivesTheProgramsASplitRunWrites) {
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(96, 200), dir_.File("tall.bmp")));
  // A block of more than 12,000 bytes: a part that no reset calculator runs.
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(96, 1000), dir_.File("huge.bmp")));
  const struct {
    const char* name;
    std::string text;
    std::int32_t largest;
    bool split;
    int tooLarge;  // the part that does not run, from 0; -1: none
  } cases[] = {
      {"fits in one", Book(3), 8000, false, -1},
      {"parts of a book", Book(40), 800, true, -1},
      {"a picture larger than a part", Book(8) + "<IMG:tall.bmp:100%:384>" + Book(8), 700, true,
       -1},
      {"the default part size", Book(300), 0, true, -1},
      {"a picture larger than any program that runs",
       Book(100) + "<IMG:huge.bmp:100%:384>" + Book(100), 0, true, 2},
  };
  ProgramSizer sizer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRequest request = Request(c.text);
    request.split = c.largest;
    MemoryFileOpener memory;
    NullSink sink;
    const ConversionOutcome outcome = ConvertDocument(std::move(request), sink, memory);
    ASSERT_TRUE(outcome);
    std::vector<std::int64_t> written;
    for (const SplitPart& part : outcome.parts) written.push_back(part.contentSize);
    if (written.empty()) written.push_back(outcome.contentSize);
    EXPECT_EQ(written.size() > 1, c.split);

    const ProgramBudgets budgets =
        sizer.MeasurePrograms(c.text, dir_.Path().string(), {}, c.largest);
    ASSERT_EQ(budgets.programs.size(), written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
      EXPECT_EQ(budgets.programs[k].sizeInRam, BudgetFor(written[k]).sizeInRam) << k;
    }
    EXPECT_EQ(budgets.Split(), c.split);
    EXPECT_EQ(budgets.FirstTooLarge(), c.tooLarge);
  }
  // Without splitting, the document as one program, past the calculator's limit too.
  const ProgramBudgets whole = sizer.MeasurePrograms(Book(300), dir_.Path().string(), {}, {});
  ASSERT_EQ(whole.programs.size(), 1u);
  EXPECT_EQ(whole.FirstTooLarge(), 0);
}

// Each part begins where the text and the stream of the whole say: its first own bytes
// are the whole stream's from `streamStart`, after the markers it re-opens.
TEST_F(SplitTest, PartsSayWhereTheyBeginInTheTextAndTheStream) {
  const std::string text = Book(60);
  const Bytes whole = WholeContent(text);
  const std::vector<Bytes> parts = Split(text, 700);
  ASSERT_GT(parts.size(), 2u);
  EXPECT_EQ(outcome_.parts.front().textStart, 0);
  EXPECT_EQ(outcome_.parts.front().streamStart, 0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE(k);
    const SplitPart& part = outcome_.parts[k];
    if (k > 0) {
      EXPECT_GT(part.textStart, outcome_.parts[k - 1].textStart);
      EXPECT_GT(part.streamStart, outcome_.parts[k - 1].streamStart);
    }
    const auto head = static_cast<std::size_t>(part.headSize);
    const auto start = static_cast<std::size_t>(part.streamStart);
    ASSERT_LT(head, parts[k].size());
    ASSERT_LT(start, whole.size());
    // A few bytes from the part's own start on match the whole's from its offset.
    const std::size_t span =
        std::min<std::size_t>({16, parts[k].size() - head, whole.size() - start});
    EXPECT_BYTES_EQ(Bytes(whole.begin() + static_cast<std::ptrdiff_t>(start),
                          whole.begin() + static_cast<std::ptrdiff_t>(start + span)),
                    Bytes(parts[k].begin() + static_cast<std::ptrdiff_t>(head),
                          parts[k].begin() + static_cast<std::ptrdiff_t>(head + span)));
  }
}

// Sets the cancel flag when the log reaches `trigger`.
class CancellingSink final : public ConversionSink {
 public:
  CancellingSink(std::atomic<bool>& cancel, std::string trigger)
      : cancel_(cancel), trigger_(std::move(trigger)) {}
  void LogAppend(std::string_view piece) override {
    log.append(piece);
    if (log.find(trigger_) != std::string::npos) cancel_.store(true);
  }
  void SetPos(int) override {}
  std::string log;

 private:
  std::atomic<bool>& cancel_;
  std::string trigger_;
};

// Loads through the shared decoder, but asks to cancel first.
class CancellingDecoder final : public picture::PictureDecoder {
 public:
  explicit CancellingDecoder(std::atomic<bool>& cancel) : cancel_(cancel) {}
  picture::LoadResult Load(const std::string& path) override {
    cancel_.store(true);
    return picture::SharedDecoder().Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return picture::SharedDecoder().GetRgb(); }

 private:
  std::atomic<bool>& cancel_;
};

TEST_F(SplitTest, CancelledRunLeavesNoPartAndKeepsTheOldFiles) {
  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(40, 30), dir_.File("small.bmp")));
  const std::string text = "<IMG:small.bmp:100%:384>\r\n" + Book(60);
  // While the pictures are decided, and while the second part is written.
  for (const bool inWritingPass : {false, true}) {
    SCOPED_TRACE(inWritingPass ? "writing pass" : "sizing pass");
    testing::WriteBytes(dir_.File("COURS1.8xp"), "old first part");
    std::atomic<bool> cancel{false};
    CancellingSink sink{cancel, inWritingPass ? "COURS2.8xp" : "\x01never"};
    CancellingDecoder decoder{cancel};
    ConversionRequest request = Request(text);
    request.cancel = &cancel;
    if (!inWritingPass) request.pictureDecoder = &decoder;
    request.split = 1000;
    const ConversionOutcome outcome = ConvertDocument(std::move(request), sink);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.errorCount, 1);
    EXPECT_TRUE(outcome.parts.empty());
    EXPECT_NE(sink.log.find("Conversion cancelled"), std::string::npos) << sink.log;
    EXPECT_TRUE(sink.log.ends_with("Conversion done : 1 Error(s), 0 Warning(s)")) << sink.log;
    EXPECT_EQ(testing::ReadText(dir_.File("COURS1.8xp")), "old first part");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"COURS1.8xp", "small.bmp"}));
  }
}

// Writes through real files, but the commit of the `failing`-th file fails.
class FailingCommitOpener final : public ProgramFileOpener {
 public:
  explicit FailingCommitOpener(int failing) : failing_(failing) {}
  std::unique_ptr<ProgramFile> Create(const std::string& path) override {
    std::unique_ptr<ProgramFile> file = real_.Create(path);
    if (!file || ++created_ != failing_) return file;
    return std::make_unique<FailingCommit>(std::move(file));
  }

 private:
  class FailingCommit final : public ProgramFile {
   public:
    explicit FailingCommit(std::unique_ptr<ProgramFile> file) : file_(std::move(file)) {}
    bool Write(std::span<const std::uint8_t> bytes) override { return file_->Write(bytes); }
    bool Commit() override {
      file_->Discard();
      return false;
    }
    void Discard() override { file_->Discard(); }

   private:
    std::unique_ptr<ProgramFile> file_;
  };
  AtomicFileOpener real_;
  int failing_;
  int created_ = 0;
};

TEST_F(SplitTest, FailedCommitPutsBackWhatTheEarlierPartsReplaced) {
  testing::WriteBytes(dir_.File("COURS1.8xp"), "old first part");
  FailingCommitOpener opener(3);
  ConversionRequest request = Request(Book(40));
  request.split = 1000;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink_, opener);
  EXPECT_EQ(outcome.errorCount, 1);
  EXPECT_NE(sink_.log.find("Writing the file failed"), std::string::npos);
  EXPECT_EQ(testing::ReadText(dir_.File("COURS1.8xp")), "old first part");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"COURS1.8xp"});
}

TEST(PartNames, BaseIsCutSoThatTheNumberFits) {
  const auto names = [](std::string_view base, std::size_t count) {
    CalcName name{};
    std::copy(base.begin(), base.end(), name.begin());
    std::vector<std::string> texts;
    for (const CalcName& part : PartNames(name, count)) texts.push_back(CalcNameText(part));
    return texts;
  };
  EXPECT_EQ(names("COURS", 2), (std::vector<std::string>{"COURS1", "COURS2"}));
  EXPECT_EQ(names("CHAPITRE", 3), (std::vector<std::string>{"CHAPITR1", "CHAPITR2", "CHAPITR3"}));
  const std::vector<std::string> twelve = names("CHAPITRE", 12);
  EXPECT_EQ(twelve.front(), "CHAPIT1");
  EXPECT_EQ(twelve.back(), "CHAPIT12");
  EXPECT_EQ(names("A", 2), (std::vector<std::string>{"A1", "A2"}));
}

}  // namespace
}  // namespace orlix::convert
