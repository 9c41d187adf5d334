// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert command's program options and the status bar's text, without a toolkit.
#include "shell/program_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "convert/split.h"
#include "shell/conversion_worker.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::shell {
namespace {

TEST(ProgramOptions, CalculatorNameFieldStartsWithARunnableName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/d/cours.8xp", "COURS"},      {"/d/chapitre12.8xp", "CHAPITRE"},
      {"/d/été prog.8xp", "ETEPROG"}, {"/d/my.notes.8xp", "MYNOTES"},
      {"/d/2024.8xp", "A2024"},       {"/d/.8xp", "A"},
      {"/d/a[b.8xp", "AθB"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(SuggestedCalcName(path), name) << path;
}

TEST(ProgramOptions, UnchangedFieldKeepsTheFileAsItWas) {
  // The name rule's own name: no name is given, the file is the same as without asking.
  std::optional<ProgramOptions> options = OptionsFromFields("/d/cours.8xp", "COURS", false, false);
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->name);
  EXPECT_FALSE(options->split);
  EXPECT_EQ(options->container, convert::ContainerForm::Ti83);

  // The suggested name for a name the calculator can't run is a given name.
  options = OptionsFromFields("/d/été prog.8xp", SuggestedCalcName("/d/été prog.8xp"), true, true);
  ASSERT_TRUE(options);
  ASSERT_TRUE(options->name);
  EXPECT_EQ(convert::CalcNameText(*options->name), "ETEPROG");
  EXPECT_TRUE(options->split);
  EXPECT_EQ(options->container, convert::ContainerForm::Ti83Plus);

  options = OptionsFromFields("/d/cours.8xp", "θ0x5B", false, false);
  ASSERT_TRUE(options && options->name);
  EXPECT_EQ((*options->name)[0], 0x5B);
  EXPECT_EQ((*options->name)[1], 0x5B);
}

TEST(ProgramOptions, InvalidNameIsRefusedWithItsReason) {
  for (const char* typed : {"", "cours", "ABCDEFGHI", "1A", "A.B"}) {
    std::string reason;
    EXPECT_FALSE(OptionsFromFields("/d/cours.8xp", typed, false, false, &reason)) << typed;
    EXPECT_NE(reason.find("calculator name"), std::string::npos) << typed << ": " << reason;
  }
}

TEST(ProgramOptions, StatusText) {
  EXPECT_EQ(SizeStatusText(convert::BudgetFor(2)), "137 bytes \u00B7 needs 1662 free");
}

// The size line and its tooltip for what a conversion writes: one program, or with
// splitting on, the parts.
struct SizeLineCase {
  const char* name;
  std::vector<std::int64_t> contentSizes;
  bool splitting;
  std::string line;
  std::string tipStart;
};

class SizeLineTest : public ::testing::TestWithParam<SizeLineCase> {};

TEST_P(SizeLineTest, SaysWhatTheConversionWrites) {
  convert::ProgramBudgets budgets;
  budgets.splitting = GetParam().splitting;
  for (const std::int64_t size : GetParam().contentSizes) {
    budgets.programs.push_back(convert::BudgetFor(size));
  }
  EXPECT_EQ(SizeStatusText(budgets), GetParam().line);
  EXPECT_TRUE(SizeStatusTip(budgets).starts_with(GetParam().tipStart)) << SizeStatusTip(budgets);
}

using testing::PrintTo;

INSTANTIATE_TEST_SUITE_P(
    Programs, SizeLineTest,
    ::testing::Values(
        SizeLineCase{"OneProgramThatRuns",
                     {2},
                     false,
                     "137 bytes \u00B7 needs 1662 free",
                     "The program's size"},
        SizeLineCase{"OneProgramTooLarge",
                     {12000},
                     false,
                     "12135 bytes \u00B7 needs 25658 free",
                     "A freshly reset TI-83 Plus has about 24000 bytes free: split the document"},
        // With splitting on, a document that fits is one program as without it.
        SizeLineCase{"SplittingAProgramThatFits",
                     {2},
                     true,
                     "137 bytes \u00B7 needs 1662 free",
                     "The program's size"},
        // The largest part's need.
        SizeLineCase{"PartsThatAllRun",
                     {11000, 11100, 300},
                     true,
                     "3 parts, all fit \u00B7 needs 23858 free",
                     "Converted with splitting on, the document gives 3 programs"},
        // The first part that can't run, from 1.
        SizeLineCase{"PartThatCantRun",
                     {11000, 12000, 300, 13000},
                     true,
                     "4 parts \u00B7 part 2 needs 25658 free",
                     "A freshly reset TI-83 Plus has about 24000 bytes free: a part that holds "
                     "a picture"},
        SizeLineCase{"SplittingAPictureLargerThanAnyProgram",
                     {12000},
                     true,
                     "12135 bytes \u00B7 needs 25658 free",
                     "A freshly reset TI-83 Plus has about 24000 bytes free: a part that holds "
                     "a picture"}),
    testing::CaseName{});

TEST(ProgramOptions, WorkerSplitsWhenAsked) {
  testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 600; ++i) text += "A line of the document, long enough to count.\r\n";
  convert::ConversionRequest request;
  request.text = text;
  request.programPath = dir.File("cours.8xp");
  request.startDir = dir.Path().string();
  testing::RecordingSink sink;
  std::atomic<bool> done{false};
  ConversionWorker worker;
  request.split = 0;
  ASSERT_TRUE(worker.Start(std::move(request), sink,
                           [&](const convert::ConversionOutcome&) { done.store(true); }));
  worker.Wait();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(std::filesystem::exists(dir.File("COURS1.8xp")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("COURS3.8xp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("cours.8xp")));
}

}  // namespace
}  // namespace orlix::shell
