// SPDX-License-Identifier: GPL-3.0-or-later
// Tags you can see: the editor colours the centre, inverse, hex and picture tags as a
// conversion reads them, and underlines with a wavy line every "<" that a conversion
// would write as a plain "<" with a warning; its tooltip gives the warning's text. The
// decisions are the converter's own (convert/tag_scan.h). A document opened or pasted
// in one piece is highlighted lazily: the first and the visible blocks at once, the
// rest a few milliseconds at a time while the editor is idle. Such a block's colours go
// straight to its layout, which Qt shapes only when the block is shown: a block that is
// never scrolled to is never laid out, and one without a "<" costs next to nothing. A
// picture file met for the
// first time is decoded on a thread of its own, so that typing never waits for it; its
// tags are shown once it is known.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/picture_decision.h"
#include "convert/program_sizer.h"
#include "convert/tag_scan.h"

class QPlainTextEdit;

namespace orlix::shell {

class TagHighlighter final : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // Where relative picture paths are looked for: asked at each block highlighted.
  using FoldersFunction = std::function<convert::PictureFolders()>;

  // A warning mark in a block: its "<" (widget units from the block's start), or a
  // character that the calculator shows as "?".
  struct Mark {
    int position = 0;
    std::optional<convert::TagOpening> kind = convert::TagOpening::Hex;  // none: a character
    QString text;  // the log's warning entry, one line each, or LOST_CHARACTER_TIP
  };
  static constexpr const char* LOST_CHARACTER_TIP = "becomes ? on the calculator";

  // Highlights `editor`'s document, measuring pictures through `pictures` (shared with
  // the status bar); null: a decoder of its own.
  TagHighlighter(QPlainTextEdit& editor, FoldersFunction folders,
                 convert::MeasuringDecoder* pictures = nullptr);
  ~TagHighlighter() override;

  // Highlights the whole document again (the folders or the palette changed), lazily.
  void Refresh();
  // The warning marks of the block holding widget position `position`.
  std::vector<Mark> MarksAt(int position) const;
  // Every mark of the document with its widget position, highlighting what is pending.
  std::vector<Mark> AllMarks();
  // True while blocks wait to be highlighted or pictures to be decoded.
  bool HasPending() const;
  // Highlights every pending block now, waiting for the pictures they name.
  void FinishPending();

 protected:
  void highlightBlock(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One block's colours: a slot of `formats_` (or none) for each widget unit, its marks,
  // and the characters of the next block that its last tag takes.
  struct Colouring;
  Colouring Colour(const QTextBlock& block, std::int32_t carry);
  const QTextCharFormat* SlotFormat(std::uint8_t slot) const;
  void ContentsChange(int position, int removed, int added);
  bool Defer();
  void Highlight(const QTextBlock& block);
  // Tells the layout of the blocks whose colours were set straight on their layouts.
  void Flush();
  void HighlightVisible();
  void IdleStep();
  void MakeFormats();
  void MarkLostCharacters(std::u16string_view units, Colouring& colouring);
  // The facts of a picture file if known; else it is handed to the decoding thread.
  std::optional<convert::PathFacts> Lookup(const std::string& path);
  void Decode();  // the decoding thread's loop
  // Blocks whose tags waited for a picture are highlighted again.
  void PicturesDecoded();
  void WaitForPictures();
  // The window of document text from `block` on: at least `least` characters past its
  // own text, or to the end of the document.
  void ExtendWindow(std::string& window, QTextBlock& last, std::size_t least, bool& ends) const;

  QPlainTextEdit& editor_;
  FoldersFunction folders_;
  std::unique_ptr<convert::MeasuringDecoder> ownPictures_;
  convert::MeasuringDecoder* pictures_;
  // By tag kind.
  std::array<QTextCharFormat, convert::TAG_COUNT> formats_;
  QTextCharFormat& FormatOf(convert::TagOpening kind) {
    return formats_[static_cast<std::size_t>(kind)];
  }
  QTextCharFormat warningFormat_;
  QTimer idle_;
  // A change of many characters: blocks within it beyond the first few wait.
  int bulkFrom_ = -1;
  int bulkTo_ = -1;
  int bulkBudget_ = 0;
  // Set while a chosen block is highlighted: only it is sure to be done.
  const void* target_ = nullptr;
  int targetNumber_ = -1;
  int editFrom_ = -1;
  int editTo_ = -1;
  int idleBlock_ = 0;
  bool sweepClean_ = true;
  // The span of the blocks coloured straight on their layouts since the last Flush.
  int dirtyFrom_ = -1;
  int dirtyTo_ = -1;
  // What the picture files looked at in the present batch of blocks came to.
  std::map<std::string, std::optional<convert::PathFacts>> looked_;

  // Shared with the decoding thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::string> queue_;
  std::set<std::string> asked_;  // queued or being decoded
  bool stopping_ = false;
  std::thread decoder_;  // started at the first unknown picture
};

}  // namespace orlix::shell
