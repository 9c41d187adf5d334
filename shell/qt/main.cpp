// orlix-maker: the editor. orlix-maker [--help] [--version] [FILE]: opens FILE, or starts
// with an empty, untitled document.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "convert/process_setup.h"
#include "resources/dialogs.h"
#include "shell/command_line.h"
#include "shell/qt/insert_image_qt.h"
#include "shell/qt/main_window.h"
#include "shell/qt/qt_text.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

// --help and --version answer before the toolkit starts, so that they work without a
// display; the toolkit's own options are not known yet, so only those two are looked at.
bool AnswerWithoutWindow(int argc, char** argv) {
  for (const std::string& argument : Arguments(argc, argv)) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      std::fputs(orlix::shell::EditorUsage().data(), stdout);
      return true;
    }
    if (argument == "--version") {
      std::puts(orlix::shell::EditorVersion().data());
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  orlix::convert::PrepareProcessForFileWriting();
  if (AnswerWithoutWindow(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  QApplication app{argc, argv};
  // What is left once the toolkit took its own options.
  const orlix::shell::EditorArguments arguments =
      orlix::shell::ReadEditorArguments(Arguments(argc, argv));
  if (!arguments) {
    std::fprintf(stderr, "%s\n", arguments.error.c_str());
    return 2;
  }
  if (!arguments.note.empty()) std::fprintf(stderr, "%s\n", arguments.note.c_str());

  QApplication::setApplicationName("orlix-maker");
  // Names the desktop entry, so that docks match the window to it (Wayland app id).
  QApplication::setDesktopFileName("orlix-maker");
  QApplication::setWindowIcon(
      QIcon{orlix::shell::ToQString(orlix::resources::main_window::ICON_PATH)});
  QApplication::setQuitOnLastWindowClosed(false);

  std::error_code error;
  const std::string startDir = std::filesystem::current_path(error).string();

  orlix::shell::MainWindow window{startDir};
  window.SetInsertImageCommand(orlix::shell::MakeInsertImageCommand(
      startDir, [&window] { return window.PictureFolders().documentDir; }));
  window.show();
  // Once the window is up, so that a file that can't be read gets its box over it.
  if (!arguments.file.empty()) {
    // Named in full, so that the title and a later Save don't depend on the folder.
    std::string file = std::filesystem::absolute(arguments.file, error).lexically_normal().string();
    if (error) file = arguments.file;
    QTimer::singleShot(0, &window, [&window, file] { window.OpenDocument(file); });
  }
  return QApplication::exec();
}
