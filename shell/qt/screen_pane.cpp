// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/qt/screen_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "preview/preview_state.h"
#include "shell/program_options.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/size_status.h"

namespace orlix::shell {

namespace {

QRgb Colour(preview::Rgb rgb) {
  return qRgb(rgb.r, rgb.g, rgb.b);
}

// The frame around the LCD, in calculator pixels at zoom 1 (a light margin, as the
// calculator's glass shows around its pixels).
constexpr int MARGIN = 2;
constexpr int BAND_ROWS = calc::LCD_HEIGHT / calc::READER_LINES;  // 7: a line of the reader

}  // namespace

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent), image_(calc::LCD_WIDTH, calc::LCD_HEIGHT, QImage::Format_RGB32) {
  setObjectName("screenView");
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  SetScreen(nullptr);
}

void ScreenView::SetScreen(const calc::Screen* screen) {
  const QRgb light = Colour(preview::LCD_LIGHT), dark = Colour(preview::LCD_DARK);
  for (int y = 0; y < calc::LCD_HEIGHT; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = 0; x < calc::LCD_WIDTH; ++x) {
      const bool on = screen != nullptr && calc::Dark(*screen, x, y);
      row[x] = on ? dark : light;
    }
  }
  update();
}

void ScreenView::SetCutBands(std::vector<int> bands) {
  if (bands == cutBands_) return;
  cutBands_ = std::move(bands);
  setToolTip(
      cutBands_.empty()
          ? QString()
          : QStringLiteral("A red mark: the calculator cuts a word at the end of that line"));
  update();
}

void ScreenView::SetZoom(int zoom) {
  zoom_ = zoom;
  updateGeometry();
  update();
}

QSize ScreenView::sizeHint() const {
  return QSize{calc::LCD_WIDTH + 2 * MARGIN, calc::LCD_HEIGHT + 2 * MARGIN} * zoom_ + QSize{2, 2};
}

void ScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect glass{1, 1, (calc::LCD_WIDTH + 2 * MARGIN) * zoom_,
                    (calc::LCD_HEIGHT + 2 * MARGIN) * zoom_};
  painter.fillRect(rect(), palette().window());
  painter.setPen(hasFocus() ? palette().highlight().color() : palette().mid().color());
  painter.drawRect(glass.adjusted(-1, -1, 0, 0));
  painter.fillRect(glass, QColor(Colour(preview::LCD_LIGHT)));
  // Whole device pixels for each calculator pixel: drawn scaled, never smoothed.
  painter.drawImage(QRect{glass.topLeft() + QPoint{MARGIN, MARGIN} * zoom_,
                          QSize{calc::LCD_WIDTH, calc::LCD_HEIGHT} * zoom_},
                    image_);
  // In the right margin, beside the six rows of the band's glyphs.
  for (int band : cutBands_) {
    painter.fillRect(
        QRect{glass.right() + 1 - MARGIN * zoom_ + zoom_ / 2,
              glass.top() + (MARGIN + band * BAND_ROWS) * zoom_, zoom_, (BAND_ROWS - 1) * zoom_},
        QColor(0xb0, 0x00, 0x20));
  }
}

void ScreenView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      emit KeyPressed(event->key());
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

ScreenPane::ScreenPane(QPlainTextEdit& editor, std::function<ScreenRequest()> request,
                       QStatusBar& bar, QWidget* parent, picture::PictureDecoder* decoder,
                       convert::MeasuringDecoder* pictures)
    : QDockWidget(QStringLiteral("Calculator screen"), parent),
      editor_(editor),
      request_(std::move(request)),
      view_(new ScreenView),
      page_(new QLabel),
      part_(new QLabel),
      note_(new QLabel),
      zoomBox_(new QComboBox),
      caretScreen_(new QLabel{&bar}),
      preview_(std::make_unique<ScreenPreview>(decoder, pictures)) {
  setObjectName("calculatorScreen");
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout{body};
  part_->setObjectName("screenPart");
  part_->setAlignment(Qt::AlignHCenter);
  part_->hide();
  layout->addWidget(part_);
  layout->addWidget(view_, 0, Qt::AlignHCenter);
  auto* line = new QHBoxLayout;
  page_->setObjectName("screenPage");
  line->addWidget(page_, 1);
  zoomBox_->setObjectName("screenZoom");
  for (int zoom = MIN_ZOOM; zoom <= MAX_ZOOM; ++zoom)
    zoomBox_->addItem(QStringLiteral("%1\u00D7").arg(zoom), zoom);
  zoomBox_->setToolTip(QStringLiteral("Zoom: each calculator pixel as 2 to 6 screen pixels"));
  line->addWidget(zoomBox_);
  layout->addLayout(line);
  note_->setObjectName("screenNote");
  note_->setWordWrap(true);
  note_->setStyleSheet(QStringLiteral("color: #b00020;"));
  note_->hide();
  layout->addWidget(note_);
  layout->addStretch(1);
  setWidget(body);
  setFocusProxy(view_);
  caretScreen_->setObjectName("caretScreen");
  bar.addPermanentWidget(caretScreen_);
  caretScreen_->hide();

  SetZoom(START_ZOOM);
  connect(zoomBox_, &QComboBox::currentIndexChanged, this,
          [this](int index) { SetZoom(zoomBox_->itemData(index).toInt()); });
  connect(view_, &ScreenView::KeyPressed, this, &ScreenPane::Press);
  for (QTimer* timer : {&settle_, &longest_}) {
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &ScreenPane::Update);
  }
  settle_.setInterval(SizeStatus::SETTLE_MS);
  longest_.setInterval(SizeStatus::LONGEST_WAIT_MS);
  connect(&editor_, &QPlainTextEdit::textChanged, this, [this] {
    stale_ = true;
    if (!isVisible()) return;
    settle_.start();
    if (!longest_.isActive()) longest_.start();
  });
  connect(&editor_, &QPlainTextEdit::cursorPositionChanged, this, &ScreenPane::FollowCaret);
  ShowPosition();
  thread_ = std::thread{&ScreenPane::Lay, this};
}

ScreenPane::~ScreenPane() {
  {
    const std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  cancel_.store(true);
  wake_.notify_one();
  thread_.join();
}

void ScreenPane::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  caretScreen_->show();
  if (stale_) Update();
}

void ScreenPane::hideEvent(QHideEvent* event) {
  QDockWidget::hideEvent(event);
  caretScreen_->hide();
  settle_.stop();
  longest_.stop();
}

void ScreenPane::Update() {
  settle_.stop();
  longest_.stop();
  stale_ = false;
  {
    const std::lock_guard lock{mutex_};
    next_ = request_();  // a request not yet taken is replaced: only the newest counts
    nextNumber_ = ++asked_;
  }
  wake_.notify_one();
}

void ScreenPane::RequestChanged() {
  stale_ = true;
  if (isVisible()) Update();
}

void ScreenPane::Lay() {
  std::unique_lock lock{mutex_};
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
    if (stopping_) return;
    ScreenRequest request = std::move(*next_);
    next_.reset();
    const std::uint64_t number = nextNumber_;
    lock.unlock();
    auto layout = std::make_shared<ScreenLayout>(preview_->Lay(request, &cancel_));
    // Dropped with the pane when it is gone before the answer is taken.
    QMetaObject::invokeMethod(
        this,
        [this, layout, number] {
          if (number < shown_) return;
          shown_ = number;
          Show(std::move(*layout));
        },
        Qt::QueuedConnection);
    lock.lock();
  }
}

void ScreenPane::Show(ScreenLayout layout) {
  layout_ = std::move(layout);
  if (!layout_.budget.Fits()) {
    note_->setText(ToQString(SizeStatusText(layout_.budget) +
                             (layout_.failure.empty() ? "" : "\n" + layout_.failure)));
    note_->setToolTip(ToQString(TooLargeTip(false)));
    note_->show();
  } else if (!layout_.failure.empty()) {
    note_->setText(ToQString(layout_.failure));
    note_->setToolTip(QString());
    note_->show();
  } else {
    note_->hide();
  }
  position_ = std::clamp(position_, 0, std::max(layout_.PositionCount() - 1, 0));
  ShowPosition();
  FollowCaret();
  emit LayoutShown();
}

void ScreenPane::Press(int key) {
  if (key == Qt::Key_Plus || key == Qt::Key_Minus) {
    SetZoom(view_->Zoom() + (key == Qt::Key_Plus ? 1 : -1));
    return;
  }
  if (!layout_.Shown()) return;
  // Within a part, as the reader moves; at a part's end, on into the next part (its first
  // position), and back from a part's start to the previous part's last one.
  const PartPosition at = layout_.PlaceOf(position_);
  const int first = layout_.FirstPositionOf(at.part);
  const int last =
      first + layout_.parts[static_cast<std::size_t>(at.part)].screens.PositionCount() - 1;
  const int all = layout_.PositionCount() - 1;
  switch (key) {
    case Qt::Key_Down:
      position_ = std::min(position_ + 1, all);
      break;
    case Qt::Key_Up:
      position_ = std::max(position_ - 1, 0);
      break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      position_ = position_ == last ? std::min(last + 1, all)
                                    : std::min(position_ + calc::READER_LINES, last);
      break;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      position_ = position_ == first ? std::max(first - 1, 0)
                                     : std::max(position_ - calc::READER_LINES, first);
      break;
    case Qt::Key_Home:
      position_ = 0;
      break;
    case Qt::Key_End:
      position_ = all;
      break;
    default:
      return;
  }
  ShowPosition();
}

void ScreenPane::SetZoom(int zoom) {
  zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
  view_->SetZoom(zoom);
  const QSignalBlocker quiet(zoomBox_);
  zoomBox_->setCurrentIndex(zoom - MIN_ZOOM);
}

void ScreenPane::ShowPosition() {
  if (!layout_.Shown()) {
    view_->SetScreen(nullptr);
    view_->SetCutBands({});
    page_->setText(Pending() || asked_ == 0 ? QStringLiteral("Laying out\u2026") : QString());
    part_->hide();
    return;
  }
  const PartPosition at = layout_.PlaceOf(position_);
  const calc::ReaderScreens& screens = layout_.parts[static_cast<std::size_t>(at.part)].screens;
  view_->SetScreen(&screens.positions[static_cast<std::size_t>(at.position)]);
  std::vector<int> cut;
  for (int band = 0; band < calc::READER_LINES; ++band)
    if (screens.CutInWord(at.position + band)) cut.push_back(band);
  view_->SetCutBands(std::move(cut));
  page_->setText(QStringLiteral("Screen %1 of %2")
                     .arg(screens.ScreenOfPosition(at.position) + 1)
                     .arg(screens.ScreenCount()));
  part_->setText(QStringLiteral("Part %1 of %2").arg(at.part + 1).arg(layout_.parts.size()));
  part_->setVisible(layout_.Split());
}

void ScreenPane::FollowCaret() {
  if (!layout_.Shown()) {
    caretScreen_->clear();
    return;
  }
  // Each line break is one unit in the editor and two bytes (CR LF) in the document.
  const QTextCursor cursor = editor_.textCursor();
  const auto offset = static_cast<std::int32_t>(cursor.position() + cursor.blockNumber());
  const PartPosition line = layout_.LineOfTextOffset(offset);
  const calc::ReaderScreens& screens = layout_.parts[static_cast<std::size_t>(line.part)].screens;
  const int screen = screens.ScreenOfLine(line.position);
  const QString where =
      QStringLiteral("screen %1 of %2").arg(screen + 1).arg(screens.ScreenCount());
  caretScreen_->setText(layout_.Split() ? QStringLiteral("Caret in part %1 of %2, on %3")
                                              .arg(line.part + 1)
                                              .arg(layout_.parts.size())
                                              .arg(where)
                                        : QStringLiteral("Caret on ") + where);
  // The caret's line already in view stays where it is.
  const PartPosition at = layout_.PlaceOf(position_);
  if (at.part == line.part && line.position >= at.position &&
      line.position < at.position + calc::READER_LINES)
    return;
  position_ = layout_.FirstPositionOf(line.part) + screens.PositionOfScreen(screen);
  ShowPosition();
}

}  // namespace orlix::shell
