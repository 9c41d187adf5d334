// The boxes of the file commands on Qt: the error box gives its reason under the
// Part's text; the question before cutting a file defaults to No.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "shell/qt/shell_dialogs.h"

namespace orlix::shell {
namespace {

struct Shown {
  QString title;
  QString text;
  QString informative;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool noIsDefault = false;
};

// Runs `show` and answers the box it opens with `button` (its default when null).
Shown Answer(const std::function<void()>& show, QMessageBox::StandardButton button) {
  Shown shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = {box->windowTitle(), box->text(), box->informativeText(), box->icon(),
             static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No)};
    QAbstractButton* chosen = button == QMessageBox::NoButton
                                  ? static_cast<QAbstractButton*>(box->defaultButton())
                                  : box->button(button);
    ASSERT_NE(chosen, nullptr);
    chosen->click();
  });
  show();
  return shown;
}

TEST(FileBoxes, ErrorBoxGivesTheReasonUnderTheMessage) {
  QWidget owner;
  QtShellUi ui{&owner};
  const Shown shown =
      Answer([&] { ui.ShowError("Erreur d'ouverture", "Is a directory"); }, QMessageBox::Ok);
  EXPECT_EQ(shown.title, "Erreur");
  EXPECT_EQ(shown.text, "Erreur d'ouverture");
  EXPECT_EQ(shown.informative, "Is a directory");
  EXPECT_EQ(shown.icon, QMessageBox::Warning);
}

TEST(FileBoxes, QuestionBeforeCuttingAFileDefaultsToNo) {
  QWidget owner;
  QtShellUi ui{&owner};
  bool answer = true;
  const Shown shown = Answer([&] { answer = ui.Confirm("Save anyway?"); }, QMessageBox::NoButton);
  EXPECT_TRUE(shown.noIsDefault);
  EXPECT_FALSE(answer);
  Answer([&] { answer = ui.Confirm("Save anyway?"); }, QMessageBox::Yes);
  EXPECT_TRUE(answer);
}

}  // namespace
}  // namespace orlix::shell
