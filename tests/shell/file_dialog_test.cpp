#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>

#include "shell/qt/shell_dialogs.h"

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

}  // namespace
}  // namespace orlix::shell
