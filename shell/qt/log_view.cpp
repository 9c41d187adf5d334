#include "shell/qt/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "shell/qt/qt_text.h"

namespace orlix::shell {

namespace {
constexpr int MARGIN = 2;
constexpr int FILL_BAND = 48;
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Fixed-pitch: a line's width is its character count times one advance.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(font);
  const QFontMetrics metrics{font};
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // The view paints its whole background itself (see paintEvent).
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateScrollBars();
}

void LogView::Append(std::string utf8, bool refresh) {
  if (!utf8.empty()) lines_.Append(std::move(utf8));
  if (refresh) Refresh();
}

void LogView::Refresh() {
  UpdateScrollBars();
  ScrollToCaret();
  viewport()->update();
}

int LogView::VisibleLineCount() const {
  return std::max(1, (viewport()->height() - 2 * MARGIN) / lineHeight_);
}

int LogView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void LogView::UpdateScrollBars() {
  const int lines = static_cast<int>(lines_.LineCount());
  verticalScrollBar()->setRange(0, std::max(0, lines - VisibleLineCount()));
  verticalScrollBar()->setPageStep(VisibleLineCount());
  verticalScrollBar()->setSingleStep(1);
  const int width = static_cast<int>(lines_.MaxColumns()) * charWidth_ + 2 * MARGIN + 1;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(charWidth_);
}

// The caret sits at the end of the log: its line and column in view.
void LogView::ScrollToCaret() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  const std::size_t last = lines_.LineCount() - 1;
  const int caretX = static_cast<int>(lines_.Columns(last)) * charWidth_ + MARGIN;
  QScrollBar* across = horizontalScrollBar();
  if (caretX < across->value()) {
    across->setValue(std::max(0, caretX - MARGIN));
  } else if (caretX + 1 > across->value() + viewport()->width()) {
    across->setValue(caretX + 1 - viewport()->width() + MARGIN);
  }
}

void LogView::paintEvent(QPaintEvent* event) {
  QPainter painter{viewport()};
  // In bands: the raster engine hands tall fills to a thread pool, which costs more
  // than it saves for a panel this size.
  const QRect dirty = event->rect();
  const QColor base = palette().color(QPalette::Base);
  for (int y = dirty.top(); y <= dirty.bottom(); y += FILL_BAND) {
    painter.fillRect(QRect{dirty.left(), y, dirty.width(), std::min(FILL_BAND, dirty.bottom() + 1 - y)},
                     base);
  }
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetrics metrics{font()};
  const int first = FirstVisibleLine();
  const int count = VisibleLineCount() + 1;
  const int left = MARGIN - horizontalScrollBar()->value();
  const int total = static_cast<int>(lines_.LineCount());
  for (int i = 0; i < count && first + i < total; ++i) {
    const int top = MARGIN + i * lineHeight_;
    const std::string_view line = lines_.Line(static_cast<std::size_t>(first + i));
    if (!line.empty()) painter.drawText(left, top + metrics.ascent(), ToQString(line));
  }
  if (hasFocus() && total - 1 >= first && total - 1 < first + count) {
    const int caretX = left + static_cast<int>(lines_.Columns(lines_.LineCount() - 1)) * charWidth_;
    const int top = MARGIN + (total - 1 - first) * lineHeight_;
    painter.drawLine(caretX, top, caretX, top + lineHeight_ - 1);
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
    if (event->matches(QKeySequence::Copy)) CopyAll();
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu{this};
  menu.addAction(QStringLiteral("Copy"), this, &LogView::CopyAll);
  menu.exec(event->globalPos());
}

void LogView::CopyAll() const { QApplication::clipboard()->setText(ToQString(lines_.Text())); }

}  // namespace orlix::shell
