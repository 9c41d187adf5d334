// orlix-maker: the editor. Starts with an empty, untitled document; the command line
// is not read (beyond the toolkit's own options).
#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <system_error>

#include "convert/process_setup.h"
#include "resources/dialogs.h"
#include "shell/qt/insert_image_qt.h"
#include "shell/qt/main_window.h"
#include "shell/qt/qt_text.h"

int main(int argc, char** argv) {
  orlix::convert::PrepareProcessForFileWriting();
  QApplication app{argc, argv};
  QApplication::setApplicationName("orlix-maker");
  // Names the desktop entry, so that docks match the window to it (Wayland app id).
  QApplication::setDesktopFileName("orlix-maker");
  QApplication::setWindowIcon(
      QIcon{orlix::shell::ToQString(orlix::resources::main_window::ICON_PATH)});
  QApplication::setQuitOnLastWindowClosed(false);

  std::error_code error;
  const std::string startDir = std::filesystem::current_path(error).string();

  orlix::shell::MainWindow window{startDir};
  window.SetInsertImageCommand(orlix::shell::MakeInsertImageCommand(startDir));
  window.show();
  return QApplication::exec();
}
