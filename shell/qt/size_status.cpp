#include "shell/qt/size_status.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "shell/program_options.h"
#include "shell/qt/qt_text.h"
#include "shell/widget_text.h"

namespace orlix::shell {

SizeStatus::SizeStatus(QPlainTextEdit& editor, std::string startDir, QStatusBar& bar,
                       convert::MeasuringDecoder* pictures)
    : QObject(&bar),
      editor_(editor),
      startDir_(std::move(startDir)),
      label_(new QLabel{&bar}),
      sizer_(pictures != nullptr ? std::make_unique<convert::ProgramSizer>(*pictures)
                                 : std::make_unique<convert::ProgramSizer>()) {
  label_->setObjectName("sizeStatus");
  // A narrow window shows the line on two.
  label_->setWordWrap(true);
  bar.addWidget(label_, 1);
  for (QTimer* timer : {&settle_, &longest_}) {
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &SizeStatus::Update);
  }
  settle_.setInterval(SETTLE_MS);
  longest_.setInterval(LONGEST_WAIT_MS);
  connect(&editor_, &QPlainTextEdit::textChanged, this, [this] {
    settle_.start();
    if (!longest_.isActive()) longest_.start();
  });
  Update();
}

void SizeStatus::SetDocumentDir(std::string documentDir) {
  if (documentDir == documentDir_) return;
  documentDir_ = std::move(documentDir);
  Update();
}

void SizeStatus::Update() {
  settle_.stop();
  longest_.stop();
  const QString text = editor_.toPlainText();
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<std::size_t>(text.size()));
  budget_ = sizer_->Measure(WidgetToDocumentText(units), startDir_, documentDir_);
  label_->setText(ToQString(SizeStatusText(budget_)));
  // Past the budget: the colour of a warning, whatever the theme.
  label_->setStyleSheet(budget_.Fits() ? QString() : QStringLiteral("color: #b00020;"));
  label_->setToolTip(budget_.Fits()
                         ? QString()
                         : ToQString("A freshly reset TI-83 Plus has about " +
                                     std::to_string(convert::FREE_RAM_AFTER_RESET) +
                                     " bytes free: split the document when you convert it."));
}

}  // namespace orlix::shell
