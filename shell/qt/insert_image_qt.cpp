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

PreviewRunner QtPreviewRunner(std::string startDir) {
  return
      [startDir = std::move(startDir)](const SDL_Surface& picture, picture::GetRgbFunction getRgb) {
        picture::PreviewOptions options;
        options.startDir = startDir;
        options.hostEvents = &ServeQt;
        return picture::RunPreview(picture, getRgb, options);
      };
}

MainWindow::InsertImageCommand MakeInsertImageCommand(std::string startDir) {
  return [runner = QtPreviewRunner(std::move(startDir))](EditorBridge& editor, QWidget& owner) {
    QtInsertImageUi ui{&owner};
    // One helper for the session of this preview.
    const std::unique_ptr<picture::PictureDecoder> decoder = picture::MakeDecoder();
    InsertImage({ui, *decoder, runner,
                 [&editor](const std::string& text) { editor.InsertAtSelectionStart(text); }});
  };
}

}  // namespace orlix::shell
