// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/program_options.h"

#include "resources/editor_texts.h"

namespace orlix::shell {

namespace texts = resources::editor_texts;

std::string SuggestedCalcName(const std::string& programPath) {
  const convert::CalcName rule = convert::ProgramNameFromPath(programPath);
  if (convert::CheckCalcName(rule)) return convert::CalcNameText(rule);
  return convert::CalcNameText(convert::NearestValidName(convert::BaseNameFromPath(programPath)));
}

std::optional<ProgramOptions> OptionsFromFields(const std::string& programPath,
                                                const std::string& typedName, bool split,
                                                bool plusForm, std::string* reason) {
  const convert::NameCheck check = convert::ParseCalcName(typedName);
  if (!check) {
    if (reason != nullptr) *reason = check.Reason();
    return std::nullopt;
  }
  ProgramOptions options;
  if (check.name != convert::ProgramNameFromPath(programPath)) options.name = check.name;
  options.split = split;
  options.container = plusForm ? convert::ContainerForm::Ti83Plus : convert::ContainerForm::Ti83;
  return options;
}

std::string SizeStatusText(const convert::MemoryBudget& budget) {
  return std::to_string(budget.sizeInRam) + std::string(texts::SIZE_BYTES) +
         std::string(texts::SIZE_NEEDS) + std::to_string(budget.neededToRun) +
         std::string(texts::SIZE_FREE);
}

std::string SizeStatusText(const convert::ProgramBudgets& budgets) {
  if (budgets.programs.empty()) return SizeStatusText(convert::BudgetFor(0));
  if (!budgets.Split()) return SizeStatusText(budgets.programs.front());
  std::string text = std::to_string(budgets.programs.size()) + std::string(texts::SIZE_PARTS);
  const int tooLarge = budgets.FirstTooLarge();
  if (tooLarge < 0) {
    text += texts::SIZE_ALL_FIT;
    text += std::to_string(budgets.Largest().neededToRun);
  } else {
    text += texts::SIZE_PART;
    text += std::to_string(tooLarge + 1);
    text += texts::SIZE_PART_NEEDS;
    text += std::to_string(budgets.programs[static_cast<std::size_t>(tooLarge)].neededToRun);
  }
  return text + std::string(texts::SIZE_FREE);
}

std::string TooLargeTip(bool splitting) {
  return std::string(texts::RESET_FREE) + std::to_string(convert::FREE_RAM_AFTER_RESET) +
         std::string(splitting ? texts::RESET_FREE_PART : texts::RESET_FREE_SPLIT);
}

std::string SizeStatusTip(const convert::ProgramBudgets& budgets) {
  if (budgets.FirstTooLarge() >= 0) return TooLargeTip(budgets.splitting);
  if (budgets.Split()) {
    return std::string(texts::SPLIT_FITS) + std::to_string(budgets.programs.size()) +
           std::string(texts::SPLIT_FITS_END);
  }
  return std::string(texts::SIZE_TIP);
}

}  // namespace orlix::shell
