// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/qt/size_status.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextDocument>
#include <memory>

#include "resources/editor_texts.h"
#include "shell/program_options.h"
#include "shell/qt/qt_text.h"
#include "shell/widget_text.h"

namespace orlix::shell {

namespace {
const QString MEASURING = ToQString(resources::editor_texts::SIZE_MEASURING);
}

SizeStatus::SizeStatus(QPlainTextEdit& editor, std::string startDir, QStatusBar& bar,
                       picture::PictureDecoder* decoder, convert::MeasuringDecoder* pictures)
    : QObject(&bar),
      editor_(editor),
      startDir_(std::move(startDir)),
      label_(new QLabel{&bar}),
      sizer_(pictures != nullptr ? std::make_unique<convert::ProgramSizer>(*pictures)
                                 : std::make_unique<convert::ProgramSizer>(decoder)) {
  label_->setObjectName("sizeStatus");
  // One line; a window made narrower than the text cuts it rather than the editor.
  label_->setWordWrap(false);
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar.addWidget(label_, 1);
  for (QTimer* timer : {&settle_, &longest_}) {
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &SizeStatus::Update);
  }
  settle_.setInterval(SETTLE_MS);
  longest_.setInterval(LONGEST_WAIT_MS);
  late_.setSingleShot(true);
  late_.setInterval(LATE_MS);
  connect(&late_, &QTimer::timeout, this, [this] {
    if (shown_ != asked_) ShowMeasuring();
  });
  connect(&editor_, &QPlainTextEdit::textChanged, this, [this] {
    // A document just opened (nothing to undo): the old figures are another text's.
    if (!editor_.document()->isUndoAvailable()) {
      Update();
      ShowMeasuring();
      return;
    }
    settle_.start();
    if (!longest_.isActive()) longest_.start();
  });
  thread_ = std::thread{&SizeStatus::Measure, this};
  // An empty document has no picture: its line is there at once.
  if (editor_.document()->isEmpty()) {
    Show({{convert::BudgetFor(0)}});
  } else {
    Update();
  }
}

SizeStatus::~SizeStatus() {
  {
    const std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SizeStatus::SetDocumentDir(std::string documentDir) {
  if (documentDir == documentDir_) return;
  documentDir_ = std::move(documentDir);
  Update();
}

void SizeStatus::SetSplitting(bool splitting) {
  if (splitting == splitting_) return;
  splitting_ = splitting;
  Update();
}

void SizeStatus::Update() {
  settle_.stop();
  longest_.stop();
  const QString text = editor_.toPlainText();
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<std::size_t>(text.size()));
  {
    const std::lock_guard lock{mutex_};
    // A text not yet taken is replaced: only the newest one counts.
    text_ = WidgetToDocumentText(units);
    textDocumentDir_ = documentDir_;
    textSplitting_ = splitting_;
    textNumber_ = ++asked_;
  }
  wake_.notify_one();
  if (!late_.isActive()) late_.start();
}

void SizeStatus::Measure() {
  std::unique_lock lock{mutex_};
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || text_.has_value(); });
    if (stopping_) return;
    std::string text = std::move(*text_);
    text_.reset();
    const std::string documentDir = textDocumentDir_;
    const std::optional<std::int32_t> split =
        textSplitting_ ? std::optional<std::int32_t>{0} : std::nullopt;
    const std::uint64_t number = textNumber_;
    lock.unlock();
    auto budgets = std::make_shared<const convert::ProgramBudgets>(
        sizer_->MeasurePrograms(std::move(text), startDir_, documentDir, split));
    // Dropped with the status when it is gone before the answer is taken.
    QMetaObject::invokeMethod(
        this,
        [this, budgets, number] {
          if (number < shown_) return;
          shown_ = number;
          if (shown_ == asked_) late_.stop();
          // An older text's figures are not shown over "Measuring…" for the newest.
          if (shown_ == asked_ || label_->text() != MEASURING) Show(*budgets);
        },
        Qt::QueuedConnection);
    lock.lock();
  }
}

void SizeStatus::ShowMeasuring() {
  label_->setText(MEASURING);
  label_->setStyleSheet(QString());
  label_->setToolTip(QString());
}

void SizeStatus::Show(const convert::ProgramBudgets& budgets) {
  budgets_ = budgets;
  label_->setText(ToQString(SizeStatusText(budgets_)));
  // A program past the budget: the colour of a warning, whatever the theme.
  const bool fits = budgets_.FirstTooLarge() < 0;
  label_->setStyleSheet(fits ? QString() : QStringLiteral("color: #b00020;"));
  label_->setToolTip(ToQString(SizeStatusTip(budgets_)));
}

}  // namespace orlix::shell
