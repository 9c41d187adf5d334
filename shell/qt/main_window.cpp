// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "convert/atomic_file.h"
#include "convert/document_file.h"
#include "link/child_backend.h"
#include "resources/dialogs.h"
#include "resources/menu.h"
#include "shell/dropped_file.h"
#include "shell/insertion_commands.h"
#include "shell/qt/conversion_dialog.h"
#include "shell/qt/editor_zoom.h"
#include "shell/qt/find_bar.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/recent_menu.h"
#include "shell/qt/screen_pane.h"
#include "shell/qt/shell_dialogs.h"
#include "shell/qt/size_status.h"
#include "shell/qt/tag_highlighter.h"

namespace orlix::shell {

namespace window = resources::main_window;
namespace ids = resources::commands;

namespace {

constexpr const char* COMMAND_PROPERTY = "orlixCommand";

// The link helper: each send runs the link libraries in a process of its own, so that
// nothing a cable or a calculator sends can end the editor.
link::LinkBackend* LinkHelper(std::string&) {
  static link::ChildProcessBackend helper(link::LinkHelperPath());
  return &helper;
}

// How long a document named on the command line waits for a window manager to frame
// the window.
constexpr int PLACING_WAIT_MS = 1000;

// The smallest client area the user can resize the window to.
constexpr QSize MINIMUM_INNER_SIZE{200, 150};

// The keys of the menu commands: the one named first is shown in the menu, the
// platform's standard keys for the same command work too.
struct CommandKeys {
  int command;
  QKeyCombination shown;
  QKeySequence::StandardKey standard;
  QKeySequence::StandardKey alsoStandard = QKeySequence::UnknownKey;
  // Shown only: the key belongs to the widget with the focus (the editor's and the
  // fields' own Cut, Copy, ...) or to the find bar and the zoom, which add it to the
  // window themselves.
  bool shownOnly = false;
};

const std::array<CommandKeys, 18> COMMAND_KEYS{{
    {ids::NEW, Qt::CTRL | Qt::Key_N, QKeySequence::New},
    {ids::OPEN, Qt::CTRL | Qt::Key_O, QKeySequence::Open},
    {ids::SAVE, Qt::CTRL | Qt::Key_S, QKeySequence::Save},
    {ids::SAVE_AS, Qt::CTRL | Qt::SHIFT | Qt::Key_S, QKeySequence::SaveAs},
    {ids::CLOSE, Qt::CTRL | Qt::Key_W, QKeySequence::Close},
    {ids::QUIT, Qt::CTRL | Qt::Key_Q, QKeySequence::Quit},
    // The document's, from anywhere in the window (the find bar's fields pass them on).
    {ids::UNDO, Qt::CTRL | Qt::Key_Z, QKeySequence::Undo},
    {ids::REDO, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, QKeySequence::Redo},
    {ids::CUT, Qt::CTRL | Qt::Key_X, QKeySequence::UnknownKey, QKeySequence::UnknownKey, true},
    {ids::COPY, Qt::CTRL | Qt::Key_C, QKeySequence::UnknownKey, QKeySequence::UnknownKey, true},
    {ids::PASTE, Qt::CTRL | Qt::Key_V, QKeySequence::UnknownKey, QKeySequence::UnknownKey, true},
    {ids::SELECT_ALL, Qt::CTRL | Qt::Key_A, QKeySequence::UnknownKey, QKeySequence::UnknownKey,
     true},
    {ids::FIND, Qt::CTRL | Qt::Key_F, QKeySequence::UnknownKey, QKeySequence::UnknownKey, true},
    {ids::REPLACE, Qt::CTRL | Qt::Key_H, QKeySequence::UnknownKey, QKeySequence::UnknownKey, true},
    {ids::ZOOM_IN, Qt::CTRL | Qt::Key_Plus, QKeySequence::UnknownKey, QKeySequence::UnknownKey,
     true},
    {ids::ZOOM_OUT, Qt::CTRL | Qt::Key_Minus, QKeySequence::UnknownKey, QKeySequence::UnknownKey,
     true},
    {ids::ZOOM_RESET, Qt::CTRL | Qt::Key_0, QKeySequence::UnknownKey, QKeySequence::UnknownKey,
     true},
    {ids::CALCULATOR_SCREEN, Qt::CTRL | Qt::SHIFT | Qt::Key_P, QKeySequence::UnknownKey},
}};

QList<QKeySequence> KeysOf(const CommandKeys& keys) {
  QList<QKeySequence> all{QKeySequence{keys.shown}};
  for (QKeySequence::StandardKey standard : {keys.standard, keys.alsoStandard}) {
    for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
      if (!all.contains(key)) all.push_back(key);
    }
  }
  return all;
}

// Alt with a letter opens a menu or does nothing; it never types the letter (the
// editor would insert it). AltGr, which types characters, doesn't carry Alt alone.
class NoAltTyping final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers modifiers = key->modifiers();
      if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
          !key->text().isEmpty() && key->text().at(0).isPrint()) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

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
                               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      startDir_(std::move(startDir)),
      editor_(new QPlainTextEdit{this}),
      bridge_(*editor_),
      askStopInDialog_(!ui),
      ui_(ui ? std::move(ui) : std::make_unique<QtShellUi>(this)),
      files_(bridge_, *ui_),
      folders_(startDir_),
      option_([this](bool checked) {
        if (QAction* action = CommandAction(ids::NEVER_CUT_WORDS)) action->setChecked(checked);
      }) {
  setObjectName("mainWindow");
  SetTitle(std::string(window::TITLE));
  setWindowIcon(QIcon{ToQString(window::ICON_PATH)});

  editor_->setObjectName("editor");
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setFont(EditorFont());
  editor_->installEventFilter(new NoAltTyping{editor_});
  // The editor, and the find bar under it when it is open.
  auto* centre = new QWidget{this};
  auto* layout = new QVBoxLayout{centre};
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(editor_, 1);
  findBar_ = new FindBar{*editor_, *this};
  layout->addWidget(findBar_);
  setCentralWidget(centre);
  setFocusProxy(editor_);
  zoom_ = new EditorZoom{*editor_, *this};
  // Dropped files are ours: the editor itself would paste their names.
  editor_->viewport()->installEventFilter(this);

  pictures_ = std::make_unique<convert::MeasuringDecoder>();
  SetTagHighlighting(true);
  files_.titleChanged = [this,
                         folder = PictureFolders().documentDir](const std::string& title) mutable {
    SetTitle(title);
    // Named documents come through documentNamed: a failed save names none.
    if (files_.CurrentFilePath().empty()) folders_.SetDocumentPath({});
    // Relative picture tags are read anew against the document's new folder.
    if (std::string now = PictureFolders().documentDir; now != folder) {
      folder = std::move(now);
      if (highlighter_) highlighter_->Refresh();
      if (sizeStatus_) sizeStatus_->SetDocumentDir(folder);
    }
  };

  BuildMenu();
  files_.documentNamed = [this](const std::string& path) {
    recent_->Add(path);
    folders_.SetDocumentPath(path);
    folders_.Chosen(FolderKind::Documents, path);
  };
  sizeStatus_ = new SizeStatus{*editor_, startDir_, *statusBar(), nullptr, pictures_.get()};
  // Unsaved changes: a mark in front of the title.
  connect(editor_->document(), &QTextDocument::modificationChanged, this, &MainWindow::ShowTitle);
  // Where the caret is, as line and column from 1.
  cursorPosition_ = new QLabel{statusBar()};
  cursorPosition_->setObjectName("cursorPosition");
  statusBar()->addPermanentWidget(cursorPosition_);
  const auto showPosition = [this] {
    const QTextCursor cursor = editor_->textCursor();
    cursorPosition_->setText(QStringLiteral("Ln %1, Col %2")
                                 .arg(cursor.blockNumber() + 1)
                                 .arg(cursor.positionInBlock() + 1));
  };
  connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, showPosition);
  showPosition();
  // The encoding and line breaks the next save writes (File > Save with encoding
  // changes them).
  fileForm_ = new QLabel{statusBar()};
  fileForm_->setObjectName("fileForm");
  statusBar()->addPermanentWidget(fileForm_);
  const auto showForm = [this](const FileForm& form) {
    fileForm_->setText(FromPath(FileFormText(form)));
  };
  files_.formChanged = showForm;
  showForm(files_.Form());
  screens_ = new ScreenPane{*editor_,
                            [this] {
                              return ScreenRequest{bridge_.DocumentText(), startDir_,
                                                   PictureFolders().documentDir, option_.CutWords(),
                                                   splitting_};
                            },
                            *statusBar(),
                            this,
                            nullptr,
                            pictures_.get()};
  addDockWidget(Qt::RightDockWidgetArea, screens_);
  screens_->hide();
  connect(screens_, &QDockWidget::visibilityChanged, this, [this] {
    if (QAction* action = CommandAction(ids::CALCULATOR_SCREEN))
      action->setChecked(screens_->isVisible());
  });
  // Frame and caption are unknown until shown: start with a guess, fit when shown.
  setMinimumSize(MINIMUM_INNER_SIZE);
  resize(window::OUTER_WIDTH - 16, window::OUTER_HEIGHT - 39);
}

// The highlighter and the status bar's line (and their threads) go before the pictures
// they measure with.
MainWindow::~MainWindow() {
  SetTagHighlighting(false);
  delete screens_;
  screens_ = nullptr;
  delete sizeStatus_;
  sizeStatus_ = nullptr;
}

// The title, with "*" in front while the document has unsaved changes.
void MainWindow::SetTitle(const std::string& title) {
  title_ = FromPath(title);
  ShowTitle();
}

void MainWindow::ShowTitle() {
  const bool modified = editor_->document()->isModified();
  setWindowTitle(modified ? QStringLiteral("*") + title_ : title_);
}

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
  // File > Recent, before Quit.
  QMenu* fileMenu = menuBar()->actions().front()->menu();
  recent_ = new RecentMenu{*fileMenu, [this](const std::string& path) { OpenDocument(path); }};
  QAction* quit = CommandAction(ids::QUIT);
  fileMenu->insertMenu(quit, &recent_->Menu());
  fileMenu->insertSeparator(quit);
  for (const CommandKeys& keys : COMMAND_KEYS) {
    QAction* action = CommandAction(keys.command);
    if (action == nullptr) continue;
    action->setShortcuts(KeysOf(keys));
    // Bound to the menu alone, the key is shown there and taken by its owner elsewhere.
    if (keys.shownOnly) action->setShortcutContext(Qt::WidgetShortcut);
  }
  // Undo and Redo are there when the document has something to undo or redo.
  QAction* undo = CommandAction(ids::UNDO);
  QAction* redo = CommandAction(ids::REDO);
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(editor_, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
  connect(editor_, &QPlainTextEdit::redoAvailable, redo, &QAction::setEnabled);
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
    case Command::SaveWithEncoding:
      files_.SaveWithEncoding();
      break;
    case Command::Close:
    case Command::New:
      // Both give a new, untitled document.
      files_.Close();
      break;
    case Command::Undo:
      editor_->undo();
      break;
    case Command::Redo:
      editor_->redo();
      break;
    case Command::Cut:
      editor_->cut();
      break;
    case Command::Copy:
      editor_->copy();
      break;
    case Command::Paste:
      editor_->paste();
      break;
    case Command::SelectAll:
      editor_->selectAll();
      break;
    case Command::Find:
      findBar_->OpenFind(false);
      break;
    case Command::Replace:
      findBar_->OpenFind(true);
      break;
    case Command::ZoomIn:
      zoom_->Zoom(1);
      break;
    case Command::ZoomOut:
      zoom_->Zoom(-1);
      break;
    case Command::ZoomReset:
      zoom_->Zoom(0);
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
      if (insertImage_) insertImage_(bridge_, *this, {});
      break;
    case Command::ToggleCutWords:
      option_.Toggle();
      if (screens_->isVisible()) screens_->Update();
      break;
    case Command::CalculatorScreen:
      // Opened beside the text, the window made wider for it when the text would be cramped.
      if (screens_->isVisible()) {
        screens_->hide();
      } else {
        const int before = screens_->isFloating() ? 0 : editor_->width();
        screens_->show();
        const int wanted = screens_->sizeHint().width();
        if (before > 0 && before - wanted < MINIMUM_INNER_SIZE.width()) {
          resize(width() + wanted, height());
        }
        screens_->setFocus();
      }
      break;
    case Command::Convert:
      Convert();
      break;
    case Command::SendToCalculator:
      Convert(true);
      break;
    case Command::About:
      ui_->ShowAbout();
      break;
    case Command::GetReader:
      GetReader();
      break;
  }
}

void MainWindow::Convert(bool thenSend) {
  // One run at a time: the command is greyed while a run is going.
  if (conversion_ && (conversion_->Running() || conversion_->Sending())) return;
  // The program file last chosen for this document, else its name beside it.
  const std::string& document = files_.CurrentFilePath();
  std::string suggested;
  if (const auto known = programPaths_.find(document); known != programPaths_.end()) {
    suggested = known->second;
  } else if (!document.empty()) {
    suggested = convert::ProgramPathBeside(document);
  }
  // Never the document itself ("notes.8xp" opened as a document).
  if (suggested == document) suggested.clear();
  std::optional<std::string> programPath = ui_->AskProgramPath(suggested);
  if (!programPath || programPath->empty()) return;
  programPaths_[document] = *programPath;
  const std::optional<ProgramOptions> options = ui_->AskProgramOptions(*programPath);
  if (!options) return;
  // The calculator screen shows the parts the document is now split into, or the whole.
  if (options->split != splitting_) {
    splitting_ = options->split;
    screens_->RequestChanged();
    sizeStatus_->SetSplitting(splitting_);
  }

  convert::ConversionRequest request;
  request.text = bridge_.DocumentText(request.symbols);
  request.programPath = std::move(*programPath);
  request.startDir = startDir_;
  request.documentDir = PictureFolders().documentDir;
  request.readCutWords = [&option = option_] { return option.CutWords(); };
  request.programName = options->name;
  request.container = options->container;
  // Never written over the open document, whatever the path chosen names.
  request.documentFile = convert::IdentityOfPath(files_.CurrentFilePath());

  // The earlier dialog has finished its run. Hidden ones go; one still on screen stays
  // there, under the new one.
  std::erase_if(earlier_, [](const auto& dialog) { return !dialog->isVisible(); });
  if (conversion_ && conversion_->isVisible()) earlier_.push_back(std::move(conversion_));
  // The editor's own dialogs ask "Stop the conversion?" over the conversion dialog.
  ConversionDialog::StopQuestion askStop;
  if (!askStopInDialog_) askStop = [this] { return ui_->AskStopConversion(); };
  conversion_ = std::make_unique<ConversionDialog>(std::move(askStop), this);
  conversion_->SetLinkProvider(linkProvider_ ? linkProvider_
                                             : ConversionDialogLinkProvider(&LinkHelper));
  conversion_->SetSendWhenConverted(thenSend);
  conversion_->SetReaderFile(readerFile_);
  conversion_->SetBundleWhenConverted(options->bundle);
  // Convert and Send are greyed while the run goes, and while the send that follows it.
  const auto enableRuns = [this](bool enabled) {
    for (int id : {ids::CONVERT, ids::SEND_TO_CALCULATOR}) {
      if (QAction* action = CommandAction(id)) action->setEnabled(enabled);
    }
  };
  ConversionDialog* dialog = conversion_.get();
  connect(dialog, &ConversionDialog::Finished, this, [this, dialog, thenSend, enableRuns] {
    enableRuns(!(thenSend && dialog->SendAvailable()));
    emit ConversionFinished();
  });
  connect(dialog, &ConversionDialog::SendFinished, this, [this, dialog, enableRuns] {
    if (dialog == conversion_.get()) enableRuns(true);
  });
  const std::optional<std::int32_t> split =
      options->split ? std::optional<std::int32_t>{0} : std::nullopt;
  if (conversion_->Start(std::move(request), split)) enableRuns(false);
  conversion_->Present();
}

// A copy of the reader's program file where the user chooses, for other link software.
void MainWindow::GetReader() {
  const std::optional<std::string> path = ui_->AskReaderCopyPath();
  if (!path || path->empty()) return;
  std::ifstream file(readerFile_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) bytes.clear();
  if (bytes.empty()) {
    ui_->ShowError("The ORLIX reader can't be read: reinstall orlix-maker.", readerFile_);
    return;
  }
  const convert::FileResult written = convert::ReplaceFile(*path, bytes, {});
  if (!written) ui_->ShowError("The reader could not be saved.", written.reason);
}

void MainWindow::SetTagHighlighting(bool on) {
  if (on == (highlighter_ != nullptr)) return;
  if (on) {
    highlighter_ =
        new TagHighlighter{*editor_, [this] { return PictureFolders(); }, pictures_.get()};
    highlighter_->Refresh();
  } else {
    delete highlighter_;
    highlighter_ = nullptr;
  }
}

bool MainWindow::OpenDocument(const std::string& path) {
  // Not while a picture is being tuned: its tag goes into this document.
  if (bridge_.PictureActive()) return false;
  return files_.OpenPath(path);
}

void MainWindow::OpenWhenPlaced(std::string path) {
  openWhenPlaced_ = std::move(path);
  // Where no window manager puts a frame on, the window is as placed as it gets.
  QTimer::singleShot(sizeFitted_ ? 0 : PLACING_WAIT_MS, this, &MainWindow::OpenPlacedDocument);
}

void MainWindow::OpenPlacedDocument() {
  if (!openWhenPlaced_.empty()) OpenDocument(std::exchange(openWhenPlaced_, {}));
}

void MainWindow::DropFile(const std::string& path, QPoint position) {
  switch (KindOfDroppedFile(path)) {
    case DroppedFile::Picture: {
      if (!insertImage_) return;
      // The tag goes where the picture was dropped.
      QTextCursor cursor = editor_->cursorForPosition(position);
      editor_->setTextCursor(cursor);
      insertImage_(bridge_, *this, path);
      return;
    }
    case DroppedFile::Document:
    case DroppedFile::Unusable:
      // A file that can't be read gets the open error box with its reason.
      OpenDocument(path);
      return;
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_->viewport()) return QMainWindow::eventFilter(watched, event);
  const auto localFile = [](const QMimeData* mime) -> QString {
    if (mime == nullptr || !mime->hasUrls()) return {};
    // A list of its own: urls() gives a new one at each call.
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
  };
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (localFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = localFile(drop->mimeData());
      if (file.isEmpty()) return false;
      drop->acceptProposedAction();
      // After the drop has ended: the picture's preview runs an event loop of its own.
      const std::string path = ToPath(file);
      const QPoint position = drop->position().toPoint();
      QMetaObject::invokeMethod(
          this, [this, path, position] { DropFile(path, position); }, Qt::QueuedConnection);
      return true;
    }
    default:
      return QMainWindow::eventFilter(watched, event);
  }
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
  // A stopped send ends at its next block, closing the cable.
  if (conversion_ && conversion_->Sending()) {
    connect(conversion_.get(), &ConversionDialog::SendFinished, qApp, &QApplication::quit,
            Qt::QueuedConnection);
    return;
  }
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
  // Only for this window itself: Qt counts it active too while one of its tool windows
  // (the conversion dialog) is, and that one keeps its own focus.
  if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() == this) {
    editor_->setFocus();
  }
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

// The size at start, once: 380 x 530 with the frame, within the screen's free area (a
// high-DPI screen may have fewer pixels to give). From then on the user sizes it.
void MainWindow::FitOuterSize() {
  if (sizeFitted_) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  sizeFitted_ = true;
  // A document named on the command line, now that its boxes know where the window is.
  if (!openWhenPlaced_.empty()) QTimer::singleShot(0, this, &MainWindow::OpenPlacedDocument);
  QSize outer{window::OUTER_WIDTH, window::OUTER_HEIGHT};
  if (const QScreen* shown = screen()) outer = outer.boundedTo(shown->availableGeometry().size());
  const QSize inner = (outer - frame).expandedTo(MINIMUM_INNER_SIZE);
  if (inner != size()) resize(inner);
  // Back on the screen's free area when the window manager put it partly outside.
  if (const QScreen* shown = screen()) {
    const QRect free = shown->availableGeometry();
    QRect placed = frameGeometry();
    placed.moveRight(std::min(placed.right(), free.right()));
    placed.moveBottom(std::min(placed.bottom(), free.bottom()));
    placed.moveLeft(std::max(placed.left(), free.left()));
    placed.moveTop(std::max(placed.top(), free.top()));
    if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
  }
}

}  // namespace orlix::shell
