// The menu bar MAINMENU: every menu, item text (with "&" before a mnemonic) and command id.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orlix::resources {

// Command ids of the menu items. Ids 40004 and 40011 to 40017 have no item.
namespace commands {
inline constexpr int OPEN = 40001;
inline constexpr int SAVE = 40002;
inline constexpr int QUIT = 40003;
inline constexpr int ABOUT = 40005;
inline constexpr int SAVE_AS = 40006;
inline constexpr int CENTER = 40007;
inline constexpr int INVERSE = 40008;
inline constexpr int INSERT_IMAGE = 40009;
inline constexpr int CLOSE = 40010;
inline constexpr int NEVER_CUT_WORDS = 40018;
inline constexpr int CONVERT = 40019;
inline constexpr int SEND_TO_CALCULATOR = 40020;
}  // namespace commands

struct MenuItem {
  std::string_view text;
  int command;
  bool checkable = false;
  bool checked = false;
};

// An entry of a menu: an item, or (when `submenu` is not empty) a submenu titled `text`.
struct MenuEntry {
  std::string_view text;
  int command = 0;
  bool checkable = false;
  bool checked = false;
  std::span<const MenuItem> submenu = {};
};

struct Menu {
  std::string_view title;
  std::span<const MenuEntry> entries;
};

inline constexpr std::array<MenuEntry, 5> FILE_MENU{{
    {"&Open", commands::OPEN},
    {"&Save", commands::SAVE},
    {"Save &As", commands::SAVE_AS},
    {"Close", commands::CLOSE},
    {"&Quit", commands::QUIT},
}};

inline constexpr std::array<MenuEntry, 3> FUNCTIONS_MENU{{
    {"Center", commands::CENTER},
    {"Inverse", commands::INVERSE},
    {"Insert image", commands::INSERT_IMAGE},
}};

inline constexpr std::array<MenuItem, 1> OPTION_SUBMENU{{
    {"Never cut the words", commands::NEVER_CUT_WORDS, true, true},
}};

inline constexpr std::array<MenuEntry, 3> CONVERT_MENU{{
    {"Option", 0, false, false, OPTION_SUBMENU},
    {"Convert", commands::CONVERT},
    {"Send to calculator\u2026", commands::SEND_TO_CALCULATOR},
}};

inline constexpr std::array<MenuEntry, 1> HELP_MENU{{
    {"About", commands::ABOUT},
}};

// The titles' mnemonics open the menus with Alt+F, Alt+O, Alt+C and Alt+H.
inline constexpr std::array<Menu, 4> MAIN_MENU{{
    {"&File", FILE_MENU},
    {"F&onctions", FUNCTIONS_MENU},
    {"&Convert", CONVERT_MENU},
    {"&Help", HELP_MENU},
}};

}  // namespace orlix::resources
