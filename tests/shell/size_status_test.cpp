// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's size line and the program options dialog, on the offscreen platform.
#include "shell/qt/size_status.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "picture/decoder.h"
#include "shell/qt/program_options_dialog.h"
#include "tests/support/test_support.h"

namespace orlix::shell {
namespace {

// Lets the event loop run until the status is measured again, or five seconds pass.
bool Settled(const SizeStatus& status) {
  const QDeadlineTimer deadline{5000};
  while (status.Pending() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return !status.Pending();
}

TEST(SizeStatus, FollowsTheTextAndWarnsPastTheBudget) {
  QPlainTextEdit editor;
  QStatusBar bar;
  testing::TempDir dir;
  SizeStatus status{editor, dir.Path().string(), bar};
  // An empty document at once.
  EXPECT_EQ(status.Label().text().toStdString(), "135 bytes \u00B7 needs 1658 free");

  editor.setPlainText("AB");
  EXPECT_TRUE(status.Pending());
  ASSERT_TRUE(Settled(status));
  EXPECT_EQ(status.Label().text().toStdString(), "137 bytes \u00B7 needs 1662 free");
  EXPECT_TRUE(status.Label().styleSheet().isEmpty());

  // 12,000 characters need 25,658 bytes: more than a reset calculator has.
  editor.setPlainText(QString(12000, QChar('a')));
  ASSERT_TRUE(Settled(status));
  EXPECT_EQ(status.Budget().neededToRun, 25658);
  EXPECT_NE(status.Label().styleSheet(), QString());
  EXPECT_TRUE(status.Label().toolTip().contains("freshly reset"));

  // Line breaks count one byte each, as in the program.
  editor.setPlainText("A\nB");
  ASSERT_TRUE(Settled(status));
  EXPECT_EQ(status.Budget().sizeInRam, 138);
  EXPECT_TRUE(status.Label().styleSheet().isEmpty());
}

// With splitting on, a document too large for one program is measured as the parts a
// split conversion writes: they all run, so the line is not a warning.
TEST(SizeStatus, WithSplittingOnSaysThePartsAndThatTheyFit) {
  QPlainTextEdit editor;
  QStatusBar bar;
  testing::TempDir dir;
  SizeStatus status{editor, dir.Path().string(), bar};
  QString text;
  for (int line = 0; line < 600; ++line) text += "A line of the document, long enough.\n";
  editor.setPlainText(text);
  ASSERT_TRUE(Settled(status));
  EXPECT_NE(status.Label().styleSheet(), QString());

  status.SetSplitting(true);
  ASSERT_TRUE(Settled(status));
  ASSERT_EQ(status.Budgets().programs.size(), 2u);
  const std::string line = status.Label().text().toStdString();
  EXPECT_EQ(line, "2 parts, all fit \u00B7 needs " +
                      std::to_string(status.Budgets().Largest().neededToRun) + " free");
  EXPECT_TRUE(status.Label().styleSheet().isEmpty());
  EXPECT_TRUE(status.Label().toolTip().contains("2 programs"));

  // Off again: the whole document, past the budget.
  status.SetSplitting(false);
  ASSERT_TRUE(Settled(status));
  EXPECT_EQ(status.Budgets().programs.size(), 1u);
  EXPECT_TRUE(status.Label().text().endsWith(" free"));
  EXPECT_NE(status.Label().styleSheet(), QString());
}

// A decoder that holds every load until it is let go, as a big or slow picture would.
class HeldDecoder final : public picture::PictureDecoder {
 public:
  picture::LoadResult Load(const std::string&) override {
    std::unique_lock lock{mutex_};
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return {nullptr, picture::LoadFailure::NotFound, {}, {}};
  }
  picture::GetRgbFunction GetRgb() override { return nullptr; }
  bool WaitEntered() {
    std::unique_lock lock{mutex_};
    return changed_.wait_for(lock, std::chrono::seconds{10}, [this] { return entered_; });
  }
  void Release() {
    const std::lock_guard lock{mutex_};
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// The line is measured on a thread of its own: while a picture is being decoded for it,
// the editor takes keys and the line waits, then follows the newest text.
TEST(SizeStatus, TypingNeverWaitsForAPictureBeingDecoded) {
  QPlainTextEdit editor;
  QStatusBar bar;
  testing::TempDir dir;
  HeldDecoder decoder;
  SizeStatus status{editor, dir.Path().string(), bar, &decoder};
  editor.setPlainText("<IMG:slow.png:100%:384>");
  status.Update();  // returns at once: the decode is the measuring thread's
  ASSERT_TRUE(decoder.WaitEntered());
  editor.appendPlainText("AB");  // the editor still takes text meanwhile
  status.Update();
  EXPECT_TRUE(status.Pending());
  decoder.Release();
  ASSERT_TRUE(Settled(status));
  // The newest text: the tag (not loaded, a plain "<" and its 22 characters), a line
  // break and AB.
  EXPECT_EQ(status.Budget().sizeInRam, 135 + 23 + 1 + 2);
}

// A document opened with a picture still being decided: no figures until it is, also
// while the user types meanwhile; then the newest text's.
TEST(SizeStatus, SaysMeasuringUntilEveryPictureIsDecided) {
  QPlainTextEdit editor;
  QStatusBar bar;
  testing::TempDir dir;
  HeldDecoder decoder;
  SizeStatus status{editor, dir.Path().string(), bar, &decoder};
  editor.setPlainText("<IMG:slow.png:100%:384>");
  EXPECT_EQ(status.Label().text().toStdString(), "Measuring\u2026");
  ASSERT_TRUE(decoder.WaitEntered());
  QTest::keyClicks(&editor, "AB");
  status.Update();
  EXPECT_EQ(status.Label().text().toStdString(), "Measuring\u2026");
  decoder.Release();
  ASSERT_TRUE(Settled(status));
  EXPECT_EQ(status.Label().text().toStdString(), "160 bytes \u00B7 needs 1708 free");
}

TEST(ProgramOptionsDialog, PrefilledCheckedAndRead) {
  ProgramOptionsDialog dialog{nullptr, "/d/été prog.8xp"};
  auto* name = dialog.findChild<QLineEdit*>("calcNameField");
  auto* reason = dialog.findChild<QLabel*>("calcNameReason");
  auto* split = dialog.findChild<QCheckBox*>("splitOption");
  auto* container = dialog.findChild<QComboBox*>("containerOption");
  ASSERT_TRUE(name && reason && split && container);
  EXPECT_EQ(name->text(), "ETEPROG");
  EXPECT_FALSE(split->isChecked());
  EXPECT_EQ(container->currentIndex(), 0);

  name->setText("1A");
  EXPECT_FALSE(reason->isHidden());
  EXPECT_NE(reason->text().toStdString().find("starts with a capital letter"), std::string::npos);
  QPushButton* ok = nullptr;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text().contains("OK")) ok = button;
  }
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->isEnabled());

  name->setText("NOTES");
  EXPECT_TRUE(reason->isHidden());
  EXPECT_TRUE(ok->isEnabled());
  split->setChecked(true);
  container->setCurrentIndex(1);
  const std::optional<ProgramOptions> options = dialog.Options();
  ASSERT_TRUE(options && options->name);
  EXPECT_EQ(convert::CalcNameText(*options->name), "NOTES");
  EXPECT_TRUE(options->split);
  EXPECT_EQ(options->container, convert::ContainerForm::Ti83Plus);
  EXPECT_FALSE(options->bundle);

  // The bundle: the program file in the TI-83 Plus form, the group file beside it.
  ASSERT_EQ(container->itemText(2), "Bundle with the reader (.8xg)");
  container->setCurrentIndex(2);
  const std::optional<ProgramOptions> bundled = dialog.Options();
  ASSERT_TRUE(bundled);
  EXPECT_TRUE(bundled->bundle);
  EXPECT_EQ(bundled->container, convert::ContainerForm::Ti83Plus);
}

// Typed small letters become capitals; a name that is still wrong gets its whole reason,
// the dialog growing for it.
TEST(ProgramOptionsDialog, CapitalisesAsTypedAndShowsTheWholeReason) {
  ProgramOptionsDialog dialog{nullptr, "/d/cours.8xp"};
  dialog.show();
  auto* name = dialog.findChild<QLineEdit*>("calcNameField");
  auto* reason = dialog.findChild<QLabel*>("calcNameReason");
  ASSERT_TRUE(name && reason);
  const struct {
    const char* typed;
    const char* field;
    bool valid;
  } cases[] = {
      {"cours", "COURS", true},
      {"a0x5b", "A0x5B", true},  // θ written as its code
      {"1cours", "1COURS", false},
      {"coursdemaths", "COURSDEMATHS", false},
  };
  for (const auto& c : cases) {
    name->clear();
    QTest::keyClicks(name, c.typed);
    EXPECT_EQ(name->text().toStdString(), c.field) << c.typed;
    EXPECT_EQ(reason->isHidden(), c.valid) << c.typed;
    if (c.valid) continue;
    QCoreApplication::processEvents();
    EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << c.typed;
    EXPECT_TRUE(dialog.rect().contains(QRect(reason->mapTo(&dialog, QPoint()), reason->size())))
        << c.typed;
  }
}

TEST(ProgramOptionsDialog, StartsWithTheLastSplittingAndFileForm) {
  for (const ProgramOptions& last :
       {ProgramOptions{std::nullopt, true, convert::ContainerForm::Ti83Plus},
        ProgramOptions{std::nullopt, false, convert::ContainerForm::Ti83},
        ProgramOptions{std::nullopt, false, convert::ContainerForm::Ti83Plus, true}}) {
    ProgramOptionsDialog dialog{nullptr, "/d/cours.8xp", last};
    const std::optional<ProgramOptions> options = dialog.Options();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->split, last.split);
    EXPECT_EQ(options->container, last.container);
    EXPECT_EQ(options->bundle, last.bundle);
    EXPECT_FALSE(options->name) << "the name is the file's, not the last one";
  }
}

}  // namespace
}  // namespace orlix::shell
