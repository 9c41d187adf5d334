#include "shell/qt/conversion_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "resources/dialogs.h"
#include "shell/qt/dialog_font.h"
#include "shell/qt/progress_control.h"
#include "shell/qt/qt_text.h"

namespace orlix::shell {

namespace dialog = resources::conversion_dialog;

ConversionDialog::ConversionDialog()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logPanel_(new QPlainTextEdit{this}),
      bar_(new QProgressBar{this}),
      close_(new QPushButton{ToQString(dialog::CLOSE_TEXT), this}),
      sink_([this] { emit ReportsWaiting(); }) {
  setObjectName("conversionDialog");
  setWindowTitle(ToQString(dialog::CAPTION));
  setAttribute(Qt::WA_QuitOnClose, false);

  logPanel_->setObjectName("logPanel");
  logPanel_->setReadOnly(true);
  logPanel_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logPanel_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logPanel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logPanel_->setUndoRedoEnabled(false);
  PlaceInDialogUnits(*logPanel_, dialog::LOG_PANEL_RECT, font());

  bar_->setObjectName("progressBar");
  bar_->setTextVisible(false);
  PlaceInDialogUnits(*bar_, dialog::PROGRESS_RECT, font());

  close_->setObjectName("closeButton");
  close_->setAutoDefault(false);
  close_->setDefault(false);
  PlaceInDialogUnits(*close_, dialog::CLOSE_RECT, font());
  connect(close_, &QPushButton::clicked, this, &QWidget::hide);

  control_ = std::make_unique<QtProgressControl>(*bar_);
  connect(this, &ConversionDialog::ReportsWaiting, this, &ConversionDialog::TakeReports,
          Qt::QueuedConnection);

  setFixedSize(DialogSize(dialog::FRAME, font()));
  move(0, 0);
}

ConversionDialog::~ConversionDialog() { worker_.Wait(); }

bool ConversionDialog::Start(convert::ConversionRequest request) {
  progressBar_.Attach(control_.get());
  progressBar_.Show(1);
  progressBar_.SetRange(dialog::PROGRESS_LOWER, dialog::PROGRESS_UPPER);
  progressBar_.SetStep(0);
  running_ = worker_.Start(std::move(request), sink_,
                           [this](const convert::ConversionOutcome&) { sink_.Finish(); });
  return running_;
}

void ConversionDialog::Wait() {
  worker_.Wait();
  TakeReports();
}

int ConversionDialog::Position() const { return bar_->value(); }

void ConversionDialog::TakeReports() {
  PendingProgress pending = sink_.Take();
  if (!pending.log.empty()) {
    log_ += pending.log;
    ShowLog(pending.log);
  }
  if (pending.position) progressBar_.SetPos(*pending.position);
  if (pending.finished && running_) {
    worker_.Wait();
    running_ = false;
    if (heldCarriageReturn_) ShowLog("");
    emit Finished();
  }
}

// Appends a piece to the panel, a CR LF pair as one line break (a pair may be split
// between two pieces), keeps the caret at the end and the last line in view.
void ConversionDialog::ShowLog(std::string_view piece) {
  std::string text;
  text.reserve(piece.size() + 1);
  if (heldCarriageReturn_) {
    text.push_back('\r');
    heldCarriageReturn_ = false;
  }
  text.append(piece);
  if (running_ && !text.empty() && text.back() == '\r') {
    text.pop_back();
    heldCarriageReturn_ = true;
  }
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines.push_back(text[i]);
  }
  QTextCursor cursor{logPanel_->document()};
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ToQString(lines));
  logPanel_->setTextCursor(cursor);
  logPanel_->ensureCursorVisible();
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

void ConversionDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

}  // namespace orlix::shell
