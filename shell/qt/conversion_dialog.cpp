#include "shell/qt/conversion_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "resources/dialogs.h"
#include "resources/messages.h"
#include "shell/qt/dialog_font.h"
#include "shell/qt/log_view.h"
#include "shell/qt/progress_control.h"
#include "shell/qt/qt_text.h"

namespace orlix::shell {

namespace dialog = resources::conversion_dialog;

namespace {
constexpr qint64 REFRESH_INTERVAL_MS = 15;
}

ConversionDialog::ConversionDialog(StopQuestion askStop)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logPanel_(new LogView{this}),
      bar_(new QProgressBar{this}),
      close_(new QPushButton{ToQString(dialog::CLOSE_TEXT), this}),
      askStop_(std::move(askStop)),
      sink_([this] { emit ReportsWaiting(); }) {
  setObjectName("conversionDialog");
  setWindowTitle(ToQString(dialog::CAPTION));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(DialogFont());

  logPanel_->setObjectName("logPanel");
  PlaceInDialogUnits(*logPanel_, dialog::LOG_PANEL_RECT, font());

  bar_->setObjectName("progressBar");
  bar_->setTextVisible(false);
  PlaceInDialogUnits(*bar_, dialog::PROGRESS_RECT, font());

  close_->setObjectName("closeButton");
  close_->setAutoDefault(false);
  close_->setDefault(false);
  PlaceInDialogUnits(*close_, dialog::CLOSE_RECT, font());
  connect(close_, &QPushButton::clicked, this, &ConversionDialog::CloseButton);

  control_ = std::make_unique<QtProgressControl>(*bar_);
  connect(this, &ConversionDialog::ReportsWaiting, this, &ConversionDialog::TakeReports,
          Qt::QueuedConnection);
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &ConversionDialog::Refresh);

  setFixedSize(DialogSize(dialog::FRAME, font()));
  move(0, 0);
}

ConversionDialog::~ConversionDialog() {
  worker_.Wait();
}

bool ConversionDialog::Start(convert::ConversionRequest request,
                             std::optional<std::int32_t> split) {
  progressBar_.Attach(control_.get());
  progressBar_.Show(1);
  progressBar_.SetRange(dialog::PROGRESS_LOWER, dialog::PROGRESS_UPPER);
  progressBar_.SetStep(0);
  request.cancel = &cancel_;
  running_ = worker_.Start(
      std::move(request), sink_, [this](const convert::ConversionOutcome&) { sink_.Finish(); },
      split);
  return running_;
}

bool ConversionDialog::ConfirmStop() {
  if (!running_) return true;
  if (!cancel_.load()) {
    const bool stop = askStop_
                          ? askStop_()
                          : QMessageBox::question(this, ToQString(dialog::CAPTION),
                                                  ToQString(resources::messages::STOP_CONVERSION),
                                                  QMessageBox::Yes | QMessageBox::No,
                                                  QMessageBox::No) == QMessageBox::Yes;
    // The run may have ended while the question was up: nothing left to stop.
    if (!stop) return !running_;
    cancel_.store(true);
  }
  return true;
}

void ConversionDialog::CloseButton() {
  if (ConfirmStop()) hide();
}

void ConversionDialog::Wait() {
  worker_.Wait();
  TakeReports();
}

int ConversionDialog::Position() const {
  return bar_->value();
}

const std::string& ConversionDialog::LogText() const {
  return logPanel_->Lines().Text();
}

void ConversionDialog::TakeReports() {
  PendingProgress pending = sink_.Take();
  logPanel_->Append(std::move(pending.log), false);
  if (pending.position) progressBar_.SetPos(*pending.position);
  if (pending.finished && running_) {
    // Every report is in; the thread may still be on its way out (joined later).
    running_ = false;
    Refresh();
    emit Finished();
    return;
  }
  if (refreshTimer_.isActive()) return;
  const qint64 elapsed = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : REFRESH_INTERVAL_MS;
  if (elapsed >= REFRESH_INTERVAL_MS) {
    Refresh();
  } else {
    refreshTimer_.start(static_cast<int>(REFRESH_INTERVAL_MS - elapsed));
  }
}

void ConversionDialog::Refresh() {
  refreshTimer_.stop();
  sinceRefresh_.start();
  logPanel_->Refresh();
}

// Esc and Enter do nothing here; only the Close button hides the dialog.
void ConversionDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// No keyboard navigation either: Tab stays where it is.
bool ConversionDialog::focusNextPrevChild(bool) {
  return true;
}

void ConversionDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  CloseButton();
}

}  // namespace orlix::shell
