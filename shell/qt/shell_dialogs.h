// The file dialogs and message boxes of the main window, on Qt.
#pragma once

#include "shell/file_commands.h"

class QWidget;

namespace orlix::shell {

class QtShellUi final : public ShellUi {
 public:
  explicit QtShellUi(QWidget* owner) : owner_(owner) {}

  std::optional<std::string> AskOpenPath() override;
  std::optional<std::string> AskSavePath() override;
  void ShowError(std::string_view message) override;
  SaveChangesAnswer AskSaveChanges() override;
  Utf8Answer AskSaveAsUtf8() override;
  std::optional<std::string> AskProgramPath() override;
  void ShowAbout() override;

 private:
  QWidget* owner_;
};

}  // namespace orlix::shell
