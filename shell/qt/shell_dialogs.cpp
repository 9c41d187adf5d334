#include "shell/qt/shell_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStringList>

#include "resources/dialogs.h"
#include "resources/messages.h"
#include "resources/string_table.h"
#include "shell/qt/about_box.h"
#include "shell/qt/qt_text.h"

namespace orlix::shell {

namespace {

namespace messages = resources::messages;

constexpr int TEXT_FILES_STRING = 20;
constexpr int PROGRAMS_STRING = 19;

QString AllFilesFilter() { return ToQString(messages::ALL_FILES_LABEL); }

// Shows a file dialog with two filters, the first selected, the name field empty.
std::optional<std::string> RunFileDialog(QWidget* owner, QFileDialog::AcceptMode mode,
                                         const QString& firstFilter,
                                         std::string_view defaultSuffix) {
  QFileDialog dialog{owner};
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters({firstFilter, AllFilesFilter()});
  dialog.selectNameFilter(firstFilter);
  dialog.setDefaultSuffix(ToQString(defaultSuffix));
  // "*.*" is the label's pattern; on this system it would hide names without a dot.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    if (f != AllFilesFilter()) return;
    if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({"*"});
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

}  // namespace

std::optional<std::string> QtShellUi::AskOpenPath() {
  const QString filter = ToQString(resources::LoadString(TEXT_FILES_STRING)) +
                         ToQString(messages::TEXT_FILTER_SUFFIX);
  return RunFileDialog(owner_, QFileDialog::AcceptOpen, filter, messages::TEXT_EXTENSION);
}

std::optional<std::string> QtShellUi::AskSavePath() {
  const QString filter = ToQString(resources::LoadString(TEXT_FILES_STRING)) +
                         ToQString(messages::TEXT_FILTER_SUFFIX);
  return RunFileDialog(owner_, QFileDialog::AcceptSave, filter, messages::TEXT_EXTENSION);
}

std::optional<std::string> QtShellUi::AskProgramPath() {
  // The label is string 19 alone; the pattern goes in brackets for the dialog to read,
  // which shows it as "Ti-83+ programs (*.8xp)".
  const QString filter = ToQString(resources::LoadString(PROGRAMS_STRING)) + " (" +
                         ToQString(messages::PROGRAM_PATTERN) + ")";
  return RunFileDialog(owner_, QFileDialog::AcceptSave, filter, messages::PROGRAM_EXTENSION);
}

void QtShellUi::ShowError(std::string_view message) {
  QMessageBox box{QMessageBox::Warning, ToQString(messages::ERROR_CAPTION), ToQString(message),
                  QMessageBox::Ok, owner_};
  box.exec();
}

SaveChangesAnswer QtShellUi::AskSaveChanges() {
  QMessageBox box{QMessageBox::Warning, ToQString(resources::main_window::TITLE),
                  ToQString(messages::SAVE_CHANGES),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner_};
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveChangesAnswer::Save;
    case QMessageBox::Discard:
      return SaveChangesAnswer::Discard;
    default:
      return SaveChangesAnswer::Cancel;
  }
}

Utf8Answer QtShellUi::AskSaveAsUtf8() {
  QMessageBox box{QMessageBox::Question, ToQString(resources::main_window::TITLE),
                  ToQString(messages::SAVE_AS_UTF8),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner_};
  box.setDefaultButton(QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Utf8Answer::Yes;
    case QMessageBox::No:
      return Utf8Answer::No;
    default:
      return Utf8Answer::Cancel;
  }
}

void QtShellUi::ShowAbout() {
  AboutBox box{owner_};
  box.exec();
}

}  // namespace orlix::shell
