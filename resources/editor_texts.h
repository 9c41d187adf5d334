// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the editor's own tools beyond the menu: the find bar, the Recent menu,
// the command line, the status bar's size line.
#pragma once

#include <string_view>

namespace orlix::resources::editor_texts {

inline constexpr std::string_view FIND_LABEL = "Find:";
inline constexpr std::string_view REPLACE_LABEL = "Replace with:";
inline constexpr std::string_view NEXT = "Next";
inline constexpr std::string_view PREVIOUS = "Previous";
inline constexpr std::string_view REPLACE = "Replace";
inline constexpr std::string_view REPLACE_ALL = "Replace all";
inline constexpr std::string_view MATCH_CASE = "Match case";
inline constexpr std::string_view CLOSE_BAR = "Close";
inline constexpr std::string_view NOT_FOUND = "Not found";
// The count of a Replace all, then this.
inline constexpr std::string_view REPLACED = " replaced";

inline constexpr std::string_view RECENT_MENU = "Recent";
inline constexpr std::string_view CLEAR_RECENT = "Clear the list";
inline constexpr std::string_view NO_RECENT = "(none)";

// The size line: N + SIZE_BYTES + SIZE_NEEDS + M + SIZE_FREE ("137 bytes · needs 1662
// free"). With splitting on, a document that a conversion splits: K + SIZE_PARTS, then
// SIZE_ALL_FIT + M + SIZE_FREE when every part runs (M: the largest need), else
// SIZE_PART + P + SIZE_PART_NEEDS + M + SIZE_FREE for the first part that does not.
inline constexpr std::string_view SIZE_BYTES = " bytes";
// Until the newest text is measured.
inline constexpr std::string_view SIZE_MEASURING = "Measuring\u2026";
inline constexpr std::string_view SIZE_NEEDS = " \u00B7 needs ";
inline constexpr std::string_view SIZE_FREE = " free";
inline constexpr std::string_view SIZE_PARTS = " parts";
inline constexpr std::string_view SIZE_ALL_FIT = ", all fit \u00B7 needs ";
inline constexpr std::string_view SIZE_PART = " \u00B7 part ";
inline constexpr std::string_view SIZE_PART_NEEDS = " needs ";

// The size line's tooltips. A program that fits; a split document whose parts all fit
// (SPLIT_FITS + K + SPLIT_FITS_END); one past the free memory of a reset calculator
// (RESET_FREE + its figure + one of the two ends).
inline constexpr std::string_view SIZE_TIP =
    "The program's size on the calculator, and the bytes of free memory it needs to run";
inline constexpr std::string_view SPLIT_FITS = "Converted with splitting on, the document gives ";
inline constexpr std::string_view SPLIT_FITS_END =
    " programs, each of which runs on a freshly reset calculator; the figure is the free "
    "memory that the largest needs";
inline constexpr std::string_view RESET_FREE = "A freshly reset TI-83 Plus has about ";
inline constexpr std::string_view RESET_FREE_SPLIT =
    " bytes free: split the document when you convert it.";
inline constexpr std::string_view RESET_FREE_PART =
    " bytes free: a part that holds a picture larger than that can't run; make the picture "
    "smaller.";

}  // namespace orlix::resources::editor_texts
