// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server with a window manager, driven by real key events
// (xdotool): what the offscreen platform can't show. The display's Xft.dpi comes from
// the first argument (96 or 192), set before Qt reads it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "picture/decoder.h"
#include "preview/picture_load.h"
#include "resources/dialogs.h"
#include "resources/menu.h"
#include "shell/insert_image_command.h"
#include "shell/qt/conversion_dialog.h"
#include "shell/qt/insert_image_qt.h"
#include "shell/qt/log_view.h"
#include "shell/qt/main_window.h"
#include "shell/qt/screen_pane.h"
#include "shell/qt/size_status.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/shell/fake_shell_ui.h"
#include "tests/support/test_support.h"

namespace orlix::shell {
namespace {

constexpr int WAIT_MS = 10000;
// The display's Xft.dpi, from the command line.
int xftDpi = 96;

// Real key events from the X server, to the focused window.
void Keys(const QString& keys) {
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", keys}), 0)
      << keys.toStdString();
}

class X11WindowTest : public ::testing::Test {
 protected:
  X11WindowTest() {
    auto fake = std::make_unique<testing::FakeShellUi>();
    ui = fake.get();
    window = std::make_unique<MainWindow>(dir.Path().string(), std::move(fake));
    window->show();
    window->activateWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), WAIT_MS));
    // The start size is fitted once the window manager's frame is known.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->frameGeometry().size() != window->size(); }, WAIT_MS));
    QTest::qWait(0);
  }

  QString WindowId() const { return QString::number(window->winId()); }

  testing::TempDir dir;
  testing::FakeShellUi* ui = nullptr;
  std::unique_ptr<MainWindow> window;
};

TEST_F(X11WindowTest, StartsAt380By530WithinTheScreenFilledByTheEditor) {
  const QRect free = window->screen()->availableGeometry();
  const QSize wanted =
      QSize{resources::main_window::OUTER_WIDTH, resources::main_window::OUTER_HEIGHT}.boundedTo(
          free.size());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().size() == wanted; }, WAIT_MS))
      << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
      << free.width() << "x" << free.height();
  EXPECT_TRUE(free.contains(window->frameGeometry())) << "the window leaves the screen";
  // The display's scale is Qt's: at 192 dpi every logical pixel is two.
  EXPECT_EQ(window->devicePixelRatio(), xftDpi / 96.0);
  EXPECT_EQ(window->Editor().width(), window->width());
}

TEST_F(X11WindowTest, UserResizesItAndTheEditorFollows) {
  const QSize before = window->size();
  ASSERT_EQ(QProcess::execute("xdotool", {"windowsize", WindowId(), "500", "420"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() != before; }, WAIT_MS));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->Editor().width() == window->width(); }, WAIT_MS));
  // Down to the status bar, the window's bottom line (the find bar, under the editor, is
  // closed).
  const QWidget& editor = window->Editor();
  EXPECT_EQ(editor.mapTo(window.get(), QPoint(0, editor.height())).y(),
            window->statusBar()->geometry().top());
  EXPECT_EQ(window->statusBar()->geometry().bottom(), window->rect().bottom());
  // Never below its minimum.
  ASSERT_EQ(QProcess::execute("xdotool", {"windowsize", WindowId(), "20", "20"}), 0);
  QTest::qWait(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() != QSize(500, 420); }, WAIT_MS));
  EXPECT_GE(window->width(), window->minimumWidth());
  EXPECT_GE(window->height(), window->minimumHeight());
}

TEST_F(X11WindowTest, AltLettersOpenTheMenusAndTypeNothing) {
  const std::vector<std::pair<QString, QString>> menus{{"alt+f", "&File"},
                                                       {"alt+e", "&Edit"},
                                                       {"alt+o", "F&onctions"},
                                                       {"alt+c", "&Convert"},
                                                       {"alt+h", "&Help"}};
  for (const auto& [keys, title] : menus) {
    Keys(keys);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, WAIT_MS))
        << keys.toStdString();
    EXPECT_EQ(menu->title(), title);
    Keys("Escape");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, WAIT_MS));
    Keys("Escape");  // leaves the menu bar for the editor
  }
  // Alt with a letter no menu has types nothing either; a plain letter after it does.
  Keys("alt+x");
  Keys("z");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Editor().toPlainText().isEmpty(); }, WAIT_MS));
  EXPECT_EQ(window->Editor().toPlainText(), "z");
}

TEST_F(X11WindowTest, FileKeysRunTheirCommands) {
  Keys("ctrl+o");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui->shown.empty(); }, WAIT_MS));
  EXPECT_EQ(ui->shown, std::vector<std::string>{"open dialog"});
}

// A file dragged from another program (tests/shell/x11/drag_source.cpp) and let go over
// the editor, through the X server's drag and drop: a text file opens, a picture goes
// through Insert image with its path.
TEST_F(X11WindowTest, FilesDroppedFromAnotherProgramOpenOrGoThroughInsertImage) {
  std::vector<std::string> pictures;
  window->SetInsertImageCommand(
      [&](EditorBridge&, QWidget&, const std::string& path) { pictures.push_back(path); });
  const std::string notes = dir.File("cours.txt");
  testing::WriteBytes(notes, "Chapitre 1\r\n");
  const std::string picture = dir.File("cat.png");
  testing::WriteBytes(picture, "\x89PNG\r\n\x1A\n");
  std::function<bool()> done;
  const auto drop = [&](const std::string& path) {
    QProcess source;
    source.start(ORLIX_DRAG_SOURCE_PATH, {QString::fromStdString(path)});
    ASSERT_TRUE(source.waitForStarted(WAIT_MS));
    QString sourceWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QProcess search;
          search.start("xdotool", {"search", "--onlyvisible", "--name", "^drag source$"});
          search.waitForFinished(WAIT_MS);
          sourceWindow = QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0);
          return !sourceWindow.isEmpty();
        },
        WAIT_MS));
    // Clear of the main window, wherever the window manager put it.
    const QRect screen = window->screen()->geometry();
    ASSERT_EQ(QProcess::execute("xdotool", {"windowmove", "--sync", sourceWindow,
                                            QString::number(screen.right() - 200),
                                            QString::number(screen.bottom() - 200)}),
              0);
    // Press in the source, move over the editor in steps, let go there.
    const QPoint start{screen.right() - 140, screen.bottom() - 140};
    const QPoint target = window->Editor().mapToGlobal(window->Editor().rect().center());
    ASSERT_EQ(QProcess::execute(
                  "xdotool", {"mousemove", "--window", sourceWindow, "60", "60", "mousedown", "1"}),
              0);
    for (int step = 1; step <= 10; ++step) {
      QTest::qWait(30);
      const QPoint at = start + (target - start) * step / 10;
      ASSERT_EQ(QProcess::execute("xdotool",
                                  {"mousemove", QString::number(at.x()), QString::number(at.y())}),
                0);
    }
    QTest::qWait(100);
    ASSERT_EQ(QProcess::execute("xdotool", {"mouseup", "1"}), 0);
    // The source hands the data over once the drop is done; then it may go.
    ASSERT_TRUE(done());
    source.terminate();
    source.waitForFinished(WAIT_MS);
  };
  done = [&] {
    return QTest::qWaitFor([&] { return window->Files().CurrentFilePath() == notes; }, WAIT_MS);
  };
  drop(notes);
  EXPECT_EQ(window->Editor().toPlainText(), "Chapitre 1\n");
  done = [&] { return QTest::qWaitFor([&] { return !pictures.empty(); }, WAIT_MS); };
  drop(picture);
  EXPECT_EQ(pictures, std::vector<std::string>{picture});
  // Only what the commands did: no file name typed into the text.
  EXPECT_EQ(window->Editor().toPlainText(), "Chapitre 1\n");
}

// Decodes through the real decoder and tells whether a decode is under way.
class WatchedDecoder final : public picture::PictureDecoder {
 public:
  explicit WatchedDecoder(picture::PictureDecoder& decoder) : decoder_(decoder) {}
  picture::LoadResult Load(const std::string& path) override {
    decoding = true;
    picture::LoadResult result = decoder_.Load(path);
    failure = result.failure;
    decoding = false;
    return result;
  }
  picture::GetRgbFunction GetRgb() override { return decoder_.GetRgb(); }
  void Abort() override { decoder_.Abort(); }

  std::atomic<bool> decoding{false};
  std::atomic<picture::LoadFailure> failure{picture::LoadFailure::None};

 private:
  picture::PictureDecoder& decoder_;
};

// Counts a widget's paint events while `counting` holds.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(std::function<bool()> counting) : counting_(std::move(counting)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && counting_()) ++paints;
    return false;
  }
  int paints = 0;

 private:
  std::function<bool()> counting_;
};

// Insert image of a picture that decodes for minutes (limits far above it): the preview
// opens at once and the main window keeps repainting under it while the picture
// decodes; Esc, a real key press in the preview, closes it and ends the decode, with no
// tag written.
TEST_F(X11WindowTest, MainWindowRepaintsWhileThePreviewsPictureDecodes) {
  const std::string bomb = dir.File("bomb.jpg");
  testing::WriteBytes(bomb, testing::JpegWithManyScans(8000, 8000, 3000));
  picture::DecoderOptions options;
  options.limits.cpuSeconds = 600;
  options.limits.timeoutMilliseconds = 600'000;
  const auto helper = picture::MakeDecoder(options);
  WatchedDecoder decoder{*helper};
  window->Editor().setPlainText("abc");
  SDL_Window* preview = nullptr;
  PaintCounter counter{[&] { return preview != nullptr && decoder.decoding; }};
  window->Editor().viewport()->installEventFilter(&counter);
  bool escaped = false;
  bool found = false;
  QDeadlineTimer deadline{WAIT_MS};
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    window->Editor().viewport()->update();
    if (escaped || counter.paints < 3 || !decoder.decoding) return;
    // Once the preview has the keyboard: Esc, typed in it.
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "getwindowname"});
    focus.waitForFinished(WAIT_MS);
    found = QString::fromUtf8(focus.readAllStandardOutput()).trimmed() == "Insert image";
    if (found) {
      escaped = true;
      Keys("Escape");
    } else if (deadline.hasExpired()) {
      // Never shown: the test fails below rather than wait for the decode.
      escaped = true;
      SDL_Event escape{};
      escape.type = SDL_KEYDOWN;
      escape.key.keysym.sym = SDLK_ESCAPE;
      SDL_PushEvent(&escape);
    }
  });
  ticker.start(20);
  QtInsertImageUi pictureUi{window.get(), bomb};
  bool active = false;
  const InsertImageOutcome outcome = InsertImage(
      {pictureUi, decoder,
       QtPreviewRunner(dir.Path().string(), PlacementOver(*window),
                       [&preview](SDL_Window* opened) { preview = opened; }),
       [this](const std::string& text) { window->Bridge().InsertAtSelectionStart(text); }, active});
  ticker.stop();
  window->Editor().viewport()->removeEventFilter(&counter);
  EXPECT_EQ(outcome, InsertImageOutcome::Cancelled);
  EXPECT_TRUE(found);
  EXPECT_GE(counter.paints, 3);
  EXPECT_FALSE(decoder.decoding);
  EXPECT_EQ(decoder.failure, picture::LoadFailure::DecodeFailed);
  EXPECT_EQ(window->Editor().toPlainText(), "abc");
}

// Convert from the keyboard: the dialog opens over the main window with the focus, Tab
// and Shift+Tab go between Close and Send, Enter presses the focused button, Esc takes
// it away; the user can make it larger, the log taking the room.
TEST_F(X11WindowTest, ConversionDialogOpensOverTheWindowAndIsDrivenByKeys) {
  ui->programPaths.push_back(dir.File("HI.8xp"));
  window->Editor().setPlainText("Hi");
  bool linkAsked = false;
  window->SetLinkProvider([&](std::string& reason) -> link::LinkBackend* {
    linkAsked = true;
    reason = "No cable";
    return nullptr;
  });
  QSignalSpy finished{window.get(), &MainWindow::ConversionFinished};
  window->RunCommand(resources::commands::CONVERT);
  ConversionDialog* dialog = window->LatestConversion();
  ASSERT_TRUE(finished.wait(WAIT_MS) || !finished.isEmpty());
  // Active itself (Qt also calls a tool window active while its owner is).
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, WAIT_MS))
      << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                       : std::string("none"));
  EXPECT_TRUE(window->frameGeometry().contains(dialog->frameGeometry().center()))
      << "dialog at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
  auto* close = dialog->findChild<QWidget*>("closeButton");
  auto* send = dialog->findChild<QWidget*>("sendButton");
  ASSERT_TRUE(send->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), close)
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();

  Keys("Tab");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == send; }, WAIT_MS));
  Keys("shift+Tab");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == close; }, WAIT_MS));
  Keys("Tab");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == send; }, WAIT_MS));
  Keys("Return");
  ASSERT_TRUE(QTest::qWaitFor([&] { return linkAsked; }, WAIT_MS));
  EXPECT_NE(dialog->LogText().find("No cable"), std::string::npos);
  EXPECT_TRUE(window->Editor().toPlainText() == "Hi") << "a key reached the document";

  const QSize logBefore = dialog->LogPanel().size();
  // xdotool counts the screen's pixels, two a logical one at 192 dpi.
  const qreal scale = dialog->devicePixelRatio();
  ASSERT_EQ(QProcess::execute("xdotool", {"windowsize", QString::number(dialog->winId()),
                                          QString::number((dialog->width() + 200) * scale),
                                          QString::number((dialog->height() + 100) * scale)}),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->LogPanel().width() > logBefore.width() + 150; },
                              WAIT_MS));
  EXPECT_GT(dialog->LogPanel().height(), logBefore.height() + 50);
  EXPECT_LE(dialog->findChild<QWidget*>("progressBar")->geometry().bottom(), close->y());

  Keys("Escape");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, WAIT_MS));
  EXPECT_EQ(window->Editor().toPlainText(), "Hi");
}

// Converted with splitting on, a document too large for one program: the status bar's
// line says what a split conversion writes, not in the warning colour.
TEST_F(X11WindowTest, SizeLineWithSplittingOnSaysThePartsFit) {
  QString text;
  for (int line = 0; line < 1200; ++line) text += "A line of the course, long enough to count.\n";
  window->Editor().setPlainText(text);
  const QLabel& line = window->ProgramSize().Label();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ProgramSize().Pending(); }, WAIT_MS));
  EXPECT_NE(line.styleSheet(), QString());

  ui->programPaths.push_back(dir.File("COURS.8xp"));
  ProgramOptions options;
  options.split = true;
  ui->programOptions = options;
  QSignalSpy finished{window.get(), &MainWindow::ConversionFinished};
  window->RunCommand(resources::commands::CONVERT);
  ASSERT_TRUE(finished.wait(WAIT_MS) || !finished.isEmpty());
  window->LatestConversion()->close();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !window->ProgramSize().Pending() && line.text().contains("parts"); }, WAIT_MS))
      << line.text().toStdString();
  EXPECT_TRUE(line.text().startsWith("5 parts, all fit \u00B7 needs "))
      << line.text().toStdString();
  EXPECT_TRUE(line.styleSheet().isEmpty());
  QTest::qWait(100);
  const char* folder = std::getenv("ORLIX_SCREENSHOT_DIR");
  const std::string shot = std::string(folder != nullptr ? folder : ".") + "/size-line-split-dpi" +
                           std::to_string(xftDpi) + ".png";
  EXPECT_TRUE(window->grab().save(QString::fromStdString(shot))) << shot;
  std::printf("The window with the size line of a split document: %s\n", shot.c_str());
}

// A document named on the command line that can't be read: its box comes over the
// window, once the window manager has placed it, and names the file.
TEST(X11StartUp, BoxAboutTheCommandLinesDocumentIsOverTheWindowAndNamesIt) {
  testing::TempDir dir;
  const std::string missing = dir.File("cours.txt");
  MainWindow window{dir.Path().string()};
  window.OpenWhenPlaced(missing);
  window.show();
  // The box runs its own loop: it is looked at, and answered, from a timer in it.
  QRect boxFrame;
  QString text;
  QString reason;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isActiveWindow()) return;
    poll.stop();
    boxFrame = box->frameGeometry();
    text = box->text();
    reason = box->informativeText();
    box->accept();
  });
  poll.start(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, WAIT_MS));
  EXPECT_TRUE(window.frameGeometry().contains(boxFrame.center()))
      << "box at " << boxFrame.x() << "," << boxFrame.y() << ", window at "
      << window.frameGeometry().x() << "," << window.frameGeometry().y();
  EXPECT_EQ(text, "Erreur d'ouverture");
  EXPECT_TRUE(reason.contains(QString::fromStdString(missing))) << reason.toStdString();
}

// View > Calculator screen by its keys on a real display: the pane opens beside the text,
// a click in the text shows the screen of that line, and keys in the pane zoom and move.
// A picture of the window is saved to be looked at: in ORLIX_SCREENSHOT_DIR when it is
// set, else in the test's own folder, which under_x.sh removes.
TEST_F(X11WindowTest, CalculatorScreenOpensFollowsAClickAndZooms) {
  QString text;
  for (int i = 1; i <= 40; ++i) text += QStringLiteral("Line %1\n").arg(i);
  window->Editor().setPlainText(text);
  Keys("ctrl+shift+p");
  ScreenPane& pane = window->Screens();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pane.isVisible() && !pane.Pending() && pane.Layout().Shown(); }, 30000));
  EXPECT_FALSE(pane.isFloating());
  EXPECT_GE(pane.mapTo(window.get(), QPoint{0, 0}).x(),
            window->Editor().mapTo(window.get(), QPoint{window->Editor().width(), 0}).x());
  EXPECT_EQ(pane.Page().text(), "Screen 1 of 5");

  // A click on "Line 15": the second screen, from line 10.
  const qreal scale = window->devicePixelRatio();
  const auto click = [scale](const QWidget& widget, QPoint at) {
    const QPoint global = widget.mapToGlobal(at) * scale;
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                            QString::number(global.y()), "click", "1"}),
              0);
  };
  QTextCursor line15{window->Editor().document()->findBlockByNumber(14)};
  click(*window->Editor().viewport(), window->Editor().cursorRect(line15).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.Position() == 9; }, WAIT_MS)) << pane.Position();
  EXPECT_EQ(window->Editor().textCursor().blockNumber(), 14);
  EXPECT_EQ(pane.Page().text(), "Screen 2 of 5");
  EXPECT_EQ(pane.CaretScreen().text(), "Caret on screen 2 of 5");

  // Into the pane: + zooms, Down moves a line.
  const int zoom = pane.View().Zoom();
  click(pane.View(), pane.View().rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.View().hasFocus(); }, WAIT_MS));
  Keys("plus");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.View().Zoom() == zoom + 1; }, WAIT_MS));
  Keys("Down");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.Position() == 10; }, WAIT_MS));
  QTest::qWait(100);
  const char* folder = std::getenv("ORLIX_SCREENSHOT_DIR");
  const std::string shot = std::string(folder != nullptr ? folder : ".") +
                           "/calculator-screen-dpi" + std::to_string(xftDpi) + ".png";
  EXPECT_TRUE(window->grab().save(QString::fromStdString(shot))) << shot;
  std::printf("The window with its calculator screen: %s\n", shot.c_str());
}

}  // namespace
}  // namespace orlix::shell

// Sets the display's Xft.dpi, as a desktop's settings would (x11/xft_dpi.cpp: Xlib's
// names clash with Qt's).
void SetXftDpi(const char* dpi);

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* dpi = argc > 1 ? argv[1] : "96";
  orlix::shell::xftDpi = std::atoi(dpi);
  SetXftDpi(dpi);
  QApplication app{argc, argv};
  return RUN_ALL_TESTS();
}
