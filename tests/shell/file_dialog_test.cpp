#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>

#include "shell/qt/shell_dialogs.h"
#include "tests/support/test_support.h"

namespace orlix::shell {
namespace {

struct DialogCase {
  FileDialogKind kind;
  QStringList labels;
  QString firstPattern;
  QString suffix;
  QFileDialog::AcceptMode mode;
};

class FileDialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(FileDialogTest, ShowsTheLabelsAndLetsTheirPatternsThrough) {
  const DialogCase& c = GetParam();
  QFileDialog dialog;
  SetUpFileDialog(dialog, c.kind);
  EXPECT_EQ(dialog.acceptMode(), c.mode);
  EXPECT_EQ(dialog.defaultSuffix(), c.suffix);
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));

  auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  QStringList labels;
  for (int i = 0; i < combo->count(); ++i) labels << combo->itemText(i);
  EXPECT_EQ(labels, c.labels);
  EXPECT_EQ(combo->currentIndex(), 0);

  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), QStringList{c.firstPattern});
  // "Tous (*.*)" shows every file, also one without a dot in its name.
  dialog.selectNameFilter(dialog.nameFilters().at(1));
  EXPECT_EQ(model->nameFilters(), QStringList{"*"});
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FileDialogTest,
                         ::testing::Values(DialogCase{FileDialogKind::OpenText,
                                                      {"Text files (*.txt)", "Tous (*.*)"},
                                                      "*.txt",
                                                      "txt",
                                                      QFileDialog::AcceptOpen},
                                           DialogCase{FileDialogKind::SaveText,
                                                      {"Text files (*.txt)", "Tous (*.*)"},
                                                      "*.txt",
                                                      "txt",
                                                      QFileDialog::AcceptSave},
                                           DialogCase{FileDialogKind::SaveProgram,
                                                      {"Ti-83+ programs", "Tous (*.*)"},
                                                      "*.8xp",
                                                      "8xp",
                                                      QFileDialog::AcceptSave}));

struct SaveFolderCase {
  FileDialogKind kind;
  const char* typed;   // a name without extension
  const char* chosen;  // what the dialog gives for it
};

class SaveFolderTest : public ::testing::TestWithParam<SaveFolderCase> {};

// A save dialog refuses a name in a folder that doesn't exist and stays open.
TEST_P(SaveFolderTest, NameMustBeInAnExistingFolder) {
  const SaveFolderCase& c = GetParam();
  testing::TempDir dir;
  const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, c.kind);
  dialog->setDirectory(QString::fromStdString(dir.Path().string()));
  dialog->show();
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);

  name->setText(QString{"missing/"} + c.typed);
  QMetaObject::invokeMethod(dialog.get(), "accept");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  auto* box = dialog->findChild<QMessageBox*>("folderMissingBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->text().toStdString(), "The folder does not exist.\nCheck the path and try again.");
  box->accept();

  name->setText(c.typed);
  QMetaObject::invokeMethod(dialog.get(), "accept");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString(dir.File(c.chosen))});
}

INSTANTIATE_TEST_SUITE_P(
    SaveDialogs, SaveFolderTest,
    ::testing::Values(SaveFolderCase{FileDialogKind::SaveText, "doc", "doc.txt"},
                      SaveFolderCase{FileDialogKind::SaveProgram, "HI", "HI.8xp"}));

}  // namespace
}  // namespace orlix::shell
