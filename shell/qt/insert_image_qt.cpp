#include "shell/qt/insert_image_qt.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "shell/qt/editor_bridge.h"
#include "shell/qt/shell_dialogs.h"

namespace orlix::shell {

std::unique_ptr<QFileDialog> MakePictureDialog(QWidget* owner) {
  return MakeFileDialog(owner, FileDialogKind::OpenPicture);
}

std::optional<std::string> QtInsertImageUi::AskPicturePath() {
  return RunFileDialog(owner_, FileDialogKind::OpenPicture);
}

void QtInsertImageUi::ShowError(std::string_view message) {
  ShowErrorBox(owner_, message);
}

void ServeQt(int descriptor, int timeoutMilliseconds) {
  if (descriptor < 0 || timeoutMilliseconds <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Either wakes Qt's wait; the main window's own events do too.
  const QSocketNotifier readable{static_cast<qintptr>(descriptor), QSocketNotifier::Read};
  QTimer timeout;
  timeout.setSingleShot(true);
  timeout.start(timeoutMilliseconds);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

PreviewRunner QtPreviewRunner(std::string startDir, std::function<void(SDL_Window*)> opened) {
  return [startDir = std::move(startDir), opened = std::move(opened)](
             const SDL_Surface& picture, picture::GetRgbFunction getRgb) {
    preview::PreviewOptions options;
    options.startDir = startDir;
    options.hostEvents = &ServeQt;
    options.opened = opened;
    return preview::RunPreview(picture, getRgb, options);
  };
}

MainWindow::InsertImageCommand MakeInsertImageCommand(std::string startDir) {
  // The open preview, for a second Insert image to raise.
  auto open = std::make_shared<SDL_Window*>(nullptr);
  PreviewRunner runner =
      QtPreviewRunner(std::move(startDir), [open](SDL_Window* window) { *open = window; });
  return [runner = std::move(runner), open](EditorBridge& editor, QWidget& owner) {
    QtInsertImageUi ui{&owner};
    InsertImage({ui, picture::SharedDecoder(), runner,
                 [&editor](const std::string& text) { editor.InsertAtSelectionStart(text); },
                 editor.PictureActive(), [open] { preview::RaisePreview(*open); }});
  };
}

}  // namespace orlix::shell
