#include "shell/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include "resources/dialogs.h"
#include "resources/menu.h"
#include "shell/insertion_commands.h"
#include "shell/qt/conversion_dialog.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/shell_dialogs.h"

namespace orlix::shell {

namespace window = resources::main_window;
namespace ids = resources::commands;

namespace {

constexpr const char* COMMAND_PROPERTY = "orlixCommand";

// A font that holds every Windows-1252 character.
QFont EditorFont() {
  QFont font{"DejaVu Sans"};
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(10);
  return font;
}

}  // namespace

MainWindow::MainWindow(std::string startDir, std::unique_ptr<ShellUi> ui)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      startDir_(std::move(startDir)),
      editor_(new QPlainTextEdit{this}),
      bridge_(*editor_),
      ui_(ui ? std::move(ui) : std::make_unique<QtShellUi>(this)),
      files_(bridge_, *ui_),
      option_([this](bool checked) {
        if (QAction* action = CommandAction(ids::NEVER_CUT_WORDS)) action->setChecked(checked);
      }) {
  setObjectName("mainWindow");
  setWindowTitle(ToQString(window::TITLE));
  setWindowIcon(QIcon{ToQString(window::ICON_PATH)});

  editor_->setObjectName("editor");
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setFont(EditorFont());
  setCentralWidget(editor_);
  setFocusProxy(editor_);

  files_.titleChanged = [this](const std::string& title) { setWindowTitle(FromPath(title)); };

  BuildMenu();
  // Frame and caption are unknown until shown: start with a guess, fit when shown.
  setFixedSize(window::OUTER_WIDTH - 16, window::OUTER_HEIGHT - 39);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenu() {
  // Menu entries and submenu items carry the same fields.
  const auto addItem = [](QMenu& menu, const auto& item) {
    QAction* action = menu.addAction(ToQString(item.text));
    action->setProperty(COMMAND_PROPERTY, item.command);
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
  };
  for (const resources::Menu& menu : resources::MAIN_MENU) {
    QMenu* qmenu = menuBar()->addMenu(ToQString(menu.title));
    for (const resources::MenuEntry& entry : menu.entries) {
      if (entry.submenu.empty()) {
        addItem(*qmenu, entry);
        continue;
      }
      QMenu* sub = qmenu->addMenu(ToQString(entry.text));
      for (const resources::MenuItem& item : entry.submenu) addItem(*sub, item);
    }
  }
  for (QAction* action : menuBar()->findChildren<QAction*>()) {
    const QVariant id = action->property(COMMAND_PROPERTY);
    if (!id.isValid()) continue;
    // The check mark follows CutWords only: the toggle sets it, not the click.
    if (action->isCheckable()) {
      connect(action, &QAction::triggered, this, [this, action, id] {
        action->setChecked(!action->isChecked());
        RunCommand(id.toInt());
      });
    } else {
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id.toInt()); });
    }
  }
}

QAction* MainWindow::CommandAction(int id) const {
  for (QAction* action : menuBar()->findChildren<QAction*>()) {
    if (action->property(COMMAND_PROPERTY).toInt() == id) return action;
  }
  return nullptr;
}

void MainWindow::RunCommand(int id) {
  DispatchCommand(id, *this);
}

void MainWindow::Run(Command command) {
  switch (command) {
    case Command::Open:
      files_.Open();
      break;
    case Command::Save:
      files_.Save();
      break;
    case Command::SaveAs:
      files_.SaveAs();
      break;
    case Command::Close:
      files_.Close();
      break;
    case Command::Quit:
      // Posted, so that it goes through the close handling like the close box.
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      break;
    case Command::Center:
      bridge_.Apply(&CenterEdit);
      break;
    case Command::Inverse:
      bridge_.Apply(&InverseEdit);
      break;
    case Command::InsertImage:
      // The command keeps PictureActive set while it runs, and raises its preview when
      // asked again meanwhile.
      if (insertImage_) insertImage_(bridge_, *this);
      break;
    case Command::ToggleCutWords:
      option_.Toggle();
      break;
    case Command::Convert:
      Convert();
      break;
    case Command::About:
      ui_->ShowAbout();
      break;
  }
}

void MainWindow::Convert() {
  // One run at a time: the command is greyed while a run is going.
  if (conversion_ && conversion_->Running()) return;
  std::optional<std::string> programPath = ui_->AskProgramPath();
  if (!programPath || programPath->empty()) return;

  convert::ConversionRequest request;
  request.text = bridge_.DocumentText();
  request.programPath = std::move(*programPath);
  request.startDir = startDir_;
  request.readCutWords = [&option = option_] { return option.CutWords(); };

  // The earlier dialog has finished its run. Hidden ones go; one still on screen stays
  // there, under the new one.
  std::erase_if(earlier_, [](const auto& dialog) { return !dialog->isVisible(); });
  if (conversion_ && conversion_->isVisible()) earlier_.push_back(std::move(conversion_));
  conversion_ = std::make_unique<ConversionDialog>([this] { return ui_->AskStopConversion(); });
  QAction* convertAction = CommandAction(ids::CONVERT);
  connect(conversion_.get(), &ConversionDialog::Finished, this, [this, convertAction] {
    if (convertAction) convertAction->setEnabled(true);
    emit ConversionFinished();
  });
  if (conversion_->Start(std::move(request)) && convertAction) convertAction->setEnabled(false);
  conversion_->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (bridge_.PictureActive() || !files_.ConfirmDiscard()) {
    event->ignore();
    return;
  }
  if (conversion_ && !conversion_->ConfirmStop()) {
    event->ignore();
    return;
  }
  event->accept();
  if (conversion_) conversion_->hide();
  for (const auto& dialog : earlier_) dialog->hide();
  // A stopped run ends within a moment, removing its temporary file: the program ends
  // then, with every window already gone.
  if (conversion_ && conversion_->Running()) {
    connect(conversion_.get(), &ConversionDialog::Finished, qApp, &QApplication::quit,
            Qt::QueuedConnection);
    return;
  }
  QApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) editor_->setFocus();
  QMainWindow::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Once the window system has put its frame on, fit the outer size.
  QTimer::singleShot(0, this, &MainWindow::FitOuterSize);
}

// The window manager may put its frame on only later; it moves the window then.
void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitOuterSize();
}

void MainWindow::FitOuterSize() {
  const QSize frame = frameGeometry().size() - size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  const QSize inner{window::OUTER_WIDTH - frame.width(), window::OUTER_HEIGHT - frame.height()};
  if (inner != size()) setFixedSize(inner);
}

}  // namespace orlix::shell
