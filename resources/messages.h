// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the editor's message boxes and file dialogs.
#pragma once

#include <string_view>

namespace orlix::resources::messages {

inline constexpr std::string_view ERROR_CAPTION = "Erreur";
inline constexpr std::string_view OPEN_FAILED = "Erreur d'ouverture";
inline constexpr std::string_view SAVE_FAILED = "Erreur pdt l'enregistrement";

// "Save the changes to " + the file's name + "?"
inline constexpr std::string_view SAVE_CHANGES_TO = "Save the changes to ";
inline constexpr std::string_view SAVE_CHANGES_END = "?";
inline constexpr std::string_view SAVE_CHANGES_UNTITLED =
    "Save the changes to the untitled document?";
inline constexpr std::string_view SAVE_AS_UTF8 =
    "Some characters of the document have no Windows-1252 code.\n"
    "Save the file as UTF-8 instead?\n"
    "(No saves it in Windows-1252 with \"?\" in their place.)";

// A file holding a NUL byte: opened, then saved over. Each is followed by the offset
// and its END text.
inline constexpr std::string_view NUL_OPENED = "This file holds a NUL byte at offset ";
inline constexpr std::string_view NUL_OPENED_END = ": only the text before it can be edited.";
inline constexpr std::string_view NUL_SAVE = "This file holds a NUL byte at offset ";
inline constexpr std::string_view NUL_SAVE_END =
    ", where the text shown ends.\nSaving over the file cuts it there: what follows is lost.\n"
    "Save anyway?";
// A run whose pictures could not be decoded at all: a broken installation, said once.
inline constexpr std::string_view PICTURE_HELPER_MISSING =
    "The picture helper could not be started, so the pictures were left out: the "
    "installation is broken";
// A file with characters that could not be read, saved over.
inline constexpr std::string_view REPLACED_SAVE =
    "Some characters of this file could not be read and are shown as replacement characters.\n"
    "Saving over the file writes them that way.\nSave anyway?";

// The web page's button that opens one text document (its pictures come apart).
inline constexpr std::string_view OPEN_DOCUMENT = "Open a document\u2026";

// Close in the conversion dialog, or quitting, while a conversion runs.
inline constexpr std::string_view STOP_CONVERSION = "Stop the conversion?";

// A save dialog given a name in a folder that doesn't exist.
inline constexpr std::string_view FOLDER_MISSING =
    "The folder does not exist.\nCheck the path and try again.";

// The conversion log panel's context menu.
inline constexpr std::string_view COPY = "Copy";
inline constexpr std::string_view SELECT_ALL = "Select all";

// File dialogs: the text filter's label is string 20 followed by TEXT_FILTER_SUFFIX,
// the picture filter's string 30 followed by PICTURE_FILTER_SUFFIX (its own brackets are
// part of its text); the program filter's label is string 19 alone.
inline constexpr std::string_view TEXT_FILTER_SUFFIX = " (*.txt)";
inline constexpr std::string_view TEXT_PATTERN = "*.txt";
inline constexpr std::string_view TEXT_EXTENSION = "txt";
inline constexpr std::string_view PROGRAM_PATTERN = "*.8xp";
inline constexpr std::string_view PROGRAM_EXTENSION = "8xp";
inline constexpr std::string_view PICTURE_FILTER_SUFFIX = " (*.bmp)(*.jpg)(*.gif)(*.png)";
inline constexpr std::string_view PICTURE_PATTERN =
    "*.bmp *.jpg *.gif *.png *.jpeg *.BMP *.JPG *.GIF *.PNG *.JPEG";
inline constexpr std::string_view PICTURE_EXTENSION = "jpg";
inline constexpr std::string_view ALL_FILES_LABEL = "Tous (*.*)";
// Every name, also those without a dot.
inline constexpr std::string_view ALL_FILES_PATTERN = "*";

}  // namespace orlix::resources::messages
