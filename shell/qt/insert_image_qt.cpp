#include "shell/qt/insert_image_qt.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include "resources/messages.h"
#include "resources/string_table.h"
#include "shell/qt/editor_bridge.h"
#include "shell/qt/qt_text.h"

namespace orlix::shell {

namespace {

namespace messages = resources::messages;

// The label's own brackets are part of its text; the dialog reads the patterns from
// the last bracket, which HideNameFilterDetails keeps out of sight.
constexpr std::string_view PICTURE_LABEL_SUFFIX = " (*.bmp)(*.jpg)(*.gif)(*.png)";
constexpr std::string_view PICTURE_PATTERNS =
    "*.bmp *.jpg *.gif *.png *.jpeg *.BMP *.JPG *.GIF *.PNG *.JPEG";
constexpr std::string_view ALL_FILES_PATTERN = "*";
constexpr std::string_view PICTURE_EXTENSION = "jpg";

QString Filter(const QString& label, std::string_view patterns) {
  return label + " (" + ToQString(patterns) + ")";
}

}  // namespace

std::unique_ptr<QFileDialog> MakePictureDialog(QWidget* owner) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog shows the labels exactly as given; native ones cut them at "(".
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  const QString pictures =
      Filter(ToQString(resources::LoadString(resources::ids::PICTURES_FILTER)) +
                 ToQString(PICTURE_LABEL_SUFFIX),
             PICTURE_PATTERNS);
  dialog->setNameFilters(
      {pictures, Filter(ToQString(messages::ALL_FILES_LABEL), ALL_FILES_PATTERN)});
  dialog->selectNameFilter(pictures);
  dialog->setDefaultSuffix(ToQString(PICTURE_EXTENSION));
  return dialog;
}

std::optional<std::string> QtInsertImageUi::AskPicturePath() {
  const std::unique_ptr<QFileDialog> dialog = MakePictureDialog(owner_);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

void QtInsertImageUi::ShowError(std::string_view message) {
  QMessageBox box{QMessageBox::Warning, ToQString(messages::ERROR_CAPTION), ToQString(message),
                  QMessageBox::Ok, owner_};
  box.exec();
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
    InsertImage({ui, picture::SharedDecoder(), runner,
                 [&editor](const std::string& text) { editor.InsertAtSelectionStart(text); }});
  };
}

}  // namespace orlix::shell
