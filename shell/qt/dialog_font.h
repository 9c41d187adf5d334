// The dialog font's base units, for laying out dialogs given in dialog units.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "shell/dialog_units.h"

namespace orlix::shell {

// Places `widget` at `rect` (dialog units of `font`).
inline void PlaceInDialogUnits(QWidget& widget, resources::DialogRect rect, const QFont& font) {
  const QFontMetrics metrics{font};
  const PixelRect pixels = ToPixels(rect, metrics.averageCharWidth(), metrics.height());
  widget.setGeometry(pixels.x, pixels.y, pixels.width, pixels.height);
}

inline QSize DialogSize(resources::DialogRect rect, const QFont& font) {
  const QFontMetrics metrics{font};
  const PixelRect pixels = ToPixels(rect, metrics.averageCharWidth(), metrics.height());
  return {pixels.width, pixels.height};
}

}  // namespace orlix::shell
