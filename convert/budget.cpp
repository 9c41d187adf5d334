// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/budget.h"

#include "convert/container.h"

namespace orlix::convert {

namespace {
// The variable's header and data: what the size entry of the log shows, DataLength - 4.
constexpr std::int32_t SIZE_OVERHEAD = DATA_OVERHEAD - 4;

}  // namespace

MemoryBudget BudgetFor(std::int64_t contentSize, bool readerArchived) {
  MemoryBudget budget;
  budget.sizeInRam = contentSize + SIZE_OVERHEAD;
  budget.neededToRun = 2 * budget.sizeInRam + (readerArchived ? READER_SIZE_IN_RAM : 0);
  return budget;
}

int ProgramBudgets::FirstTooLarge() const {
  for (std::size_t k = 0; k < programs.size(); ++k) {
    if (!programs[k].Fits()) return static_cast<int>(k);
  }
  return -1;
}

MemoryBudget ProgramBudgets::Largest() const {
  MemoryBudget largest;
  for (const MemoryBudget& program : programs) {
    if (program.neededToRun > largest.neededToRun) largest = program;
  }
  return largest;
}

}  // namespace orlix::convert
