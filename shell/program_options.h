// SPDX-License-Identifier: GPL-3.0-or-later
// What the Convert command asks besides the program file's path: the program's name on
// the calculator, whether to split the document into programs that run, and the file
// form. Also the status bar's text for the program a document gives.
#pragma once

#include <optional>
#include <string>

#include "convert/budget.h"
#include "convert/calc_name.h"
#include "convert/container.h"

namespace orlix::shell {

struct ProgramOptions {
  std::optional<convert::CalcName> name;  // none: the name rule's, as without asking
  bool split = false;
  convert::ContainerForm container = convert::ContainerForm::Ti83;
  // Also a group file (.8xg) of the reader and the program files, for link software.
  bool bundle = false;
};

// The name the Calculator name field starts with for `programPath`: the name rule's,
// or its nearest valid name when the calculator can't run that one (UTF-8, θ as "θ").
std::string SuggestedCalcName(const std::string& programPath);

// The options as the user left them: `typedName` is the field's text. The name is set
// only when it differs from the name rule's, so that an unchanged field writes the file
// as before. Nothing when the name is not valid (`reason` says why).
std::optional<ProgramOptions> OptionsFromFields(const std::string& programPath,
                                                const std::string& typedName, bool split,
                                                bool plusForm, std::string* reason = nullptr);

// "N bytes · needs M free": the program's size on the calculator and the free bytes that
// running it takes, short enough for the status bar of a window at its start size.
std::string SizeStatusText(const convert::MemoryBudget& budget);
// With splitting on, what a split conversion writes in the same short form: "3 parts, all
// fit · needs M free" (the largest need), or "3 parts · part 2 needs M free" for the first
// part that does not run; a document that is one program as above.
std::string SizeStatusText(const convert::ProgramBudgets& budgets);
// The tooltip of a size line past a reset calculator's free memory: split the document,
// or, when it is split, make its picture smaller.
std::string TooLargeTip(bool splitting);
// The line's tooltip: what the figures are, or why the program can't run.
std::string SizeStatusTip(const convert::ProgramBudgets& budgets);

}  // namespace orlix::shell
