// SPDX-License-Identifier: GPL-3.0-or-later
// How much calculator memory a program takes and needs to run, on the TI-83 Plus family
// (TI-83 Plus, TI-84 Plus and their Silver Editions).
#pragma once

#include <cstdint>
#include <vector>

namespace orlix::convert {

// Free RAM after a memory reset. These calculators have 32 KB of RAM, of which the
// operating system keeps about 8 KB for itself; TI's guidebooks give "24K" to the user
// and the exact figure after a reset varies a little with the model and the OS version,
// a few hundred bytes above this round one.
inline constexpr std::int32_t FREE_RAM_AFTER_RESET = 24000;

// The reader ORLIX as the launcher brings it into RAM: its variable header (type and
// name, as in the program file), its size word, five bytes before its code and the
// 1,370 bytes of code the launcher copies.
inline constexpr std::int32_t READER_SIZE_IN_RAM = 11 + 2 + 5 + 1370;

struct MemoryBudget {
  std::int64_t sizeInRam = 0;    // the program as the calculator stores it
  std::int64_t neededToRun = 0;  // free RAM that running it takes
  bool Fits() const { return neededToRun <= FREE_RAM_AFTER_RESET; }
};

// For a program of `contentSize` content bytes. Running an assembly program copies it to
// userMem, so it takes its size again; an archived reader is brought into RAM as well
// (one kept in RAM takes the same room all the time, so the reader always counts).
MemoryBudget BudgetFor(std::int64_t contentSize, bool readerArchived = true);

// The programs that converting a document gives, in order: the document as one, or the
// parts that a split run writes.
struct ProgramBudgets {
  std::vector<MemoryBudget> programs;
  bool splitting = false;  // measured as a split run, which may still give one program
  bool Split() const { return programs.size() > 1; }
  // The first program (from 0) that a freshly reset calculator can't run; -1: none.
  int FirstTooLarge() const;
  // The budget of the program that needs the most free memory.
  MemoryBudget Largest() const;
};

// The largest size in RAM of a program that runs on a freshly reset calculator.
inline constexpr std::int32_t LARGEST_RUNNABLE_SIZE =
    (FREE_RAM_AFTER_RESET - READER_SIZE_IN_RAM) / 2;

}  // namespace orlix::convert
