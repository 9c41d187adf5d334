// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/qt/tag_highlighter.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <climits>
#include <string>

#include "shell/widget_text.h"

namespace orlix::shell {

namespace {

using convert::TagOpening;

// A block that waits to be highlighted.
constexpr int PENDING = -2;
// A change that adds this many characters (a document opened, a big paste) is
// highlighted lazily beyond its first blocks.
constexpr int BULK_CHARACTERS = 8192;
constexpr int FIRST_BLOCKS = 100;
// Each idle step highlights waiting blocks for this long.
constexpr qint64 IDLE_SLICE_NANOSECONDS = 4'000'000;

// Slots of a colouring: none, a tag's kind (its index plus one), a warning.
constexpr std::uint8_t NO_SLOT = 0;
constexpr auto WARNING_SLOT = static_cast<std::uint8_t>(convert::TAG_COUNT + 1);
static_assert(convert::TAG_COUNT + 1 <= UINT8_MAX);

std::uint8_t SlotOf(TagOpening kind) {
  return static_cast<std::uint8_t>(kind) + 1;
}

struct BlockMarks final : QTextBlockUserData {
  std::vector<TagHighlighter::Mark> marks;
  bool undecided = false;  // a picture tag waits for its file to be decoded
};

std::u16string_view Units(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

TagHighlighter::TagHighlighter(QPlainTextEdit& editor, FoldersFunction folders,
                               convert::MeasuringDecoder* pictures)
    : QSyntaxHighlighter(static_cast<QObject*>(&editor)),
      editor_(editor),
      folders_(std::move(folders)),
      ownPictures_(pictures == nullptr ? std::make_unique<convert::MeasuringDecoder>() : nullptr),
      pictures_(pictures != nullptr ? pictures : ownPictures_.get()) {
  MakeFormats();
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, &TagHighlighter::IdleStep);
  // Told of a change before the highlighter reformats it, and once more after.
  QTextDocument* document = editor_.document();
  connect(document, &QTextDocument::contentsChange, this, &TagHighlighter::ContentsChange);
  setDocument(document);
  connect(document, &QTextDocument::contentsChange, this, [this] { bulkFrom_ = bulkTo_ = -1; });
  editor_.viewport()->installEventFilter(this);
  editor_.installEventFilter(this);
}

// The base class clears the formats as it lets the document go, which is a change:
// none of it may reach this object, half destroyed by then. The event filters go with
// the object; the editor may be half destroyed by then too.
TagHighlighter::~TagHighlighter() {
  if (decoder_.joinable()) {
    {
      const std::lock_guard lock{mutex_};
      stopping_ = true;
    }
    wake_.notify_one();
    decoder_.join();
  }
  idle_.stop();
  if (QTextDocument* document = this->document()) disconnect(document, nullptr, this, nullptr);
}

void TagHighlighter::MakeFormats() {
  const QPalette palette = editor_.palette();
  const bool dark = palette.color(QPalette::Base).lightness() < 128;
  // Hues apart from each other, light on a dark background and dark on a light one.
  const auto colour = [dark](int hue) { return QColor::fromHsl(hue, 200, dark ? 175 : 85); };
  QTextCharFormat centre;
  centre.setForeground(colour(215));
  centre.setFontWeight(QFont::Bold);
  QTextCharFormat inverse;
  inverse.setForeground(palette.color(QPalette::Base));
  inverse.setBackground(palette.color(QPalette::Text));
  QTextCharFormat hex;
  hex.setForeground(colour(30));
  QTextCharFormat picture;
  picture.setForeground(colour(140));
  picture.setFontItalic(true);
  // One format for each tag of the table.
  for (const convert::TagRow& row : convert::TAG_TABLE) {
    switch (row.kind) {
      case TagOpening::Hex:
        FormatOf(row.kind) = hex;
        break;
      case TagOpening::Center:
        FormatOf(row.kind) = centre;
        break;
      case TagOpening::Inverse:
        FormatOf(row.kind) = inverse;
        break;
      case TagOpening::Picture:
        FormatOf(row.kind) = picture;
        break;
      case TagOpening::None:
        break;
    }
  }
  warningFormat_ = {};
  warningFormat_.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  warningFormat_.setUnderlineColor(QColor::fromHsl(0, 220, dark ? 160 : 110));
}

void TagHighlighter::ContentsChange(int position, int /*removed*/, int added) {
  editFrom_ = position;
  editTo_ = position + added;
  bulkFrom_ = bulkTo_ = -1;
  if (added < BULK_CHARACTERS) return;
  // A big change skips the highlighter's pass over every block it holds: they wait,
  // the visible ones are done before they are painted. Connected again at once, the
  // highlighter's slot hears the next change, not this one.
  if (disconnect(document(), SIGNAL(contentsChange(int, int, int)), this,
                 SLOT(_q_reformatBlocks(int, int, int)))) {
    connect(document(), SIGNAL(contentsChange(int, int, int)), this,
            SLOT(_q_reformatBlocks(int, int, int)));
    QTextBlock block = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + added).next();
    idleBlock_ = std::min(idleBlock_, block.blockNumber());
    for (; block.isValid(); block = block.next()) {
      block.setUserState(PENDING);
      if (block == last) break;
    }
    sweepClean_ = false;
    if (!idle_.isActive()) idle_.start();
    // The change's first blocks, where an opened document is shown, at once.
    block = document()->findBlock(position);
    for (int i = 0; i < FIRST_BLOCKS && block.isValid(); ++i, block = block.next()) {
      if (block.userState() == PENDING) Highlight(block);
    }
    Flush();
    return;
  }
  // Where that slot can't be found: the pass runs, its blocks beyond the first wait.
  bulkFrom_ = position;
  bulkTo_ = position + added;
  bulkBudget_ = FIRST_BLOCKS;
}

void TagHighlighter::Refresh() {
  MakeFormats();
  // Every block waits; the visible ones are done before they are painted, the others
  // while the editor is idle. Their old colours stay until then.
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    block.setUserState(PENDING);
  }
  sweepClean_ = false;
  idleBlock_ = 0;
  if (!idle_.isActive()) idle_.start();
  editor_.viewport()->update();
}

// Whether the current block waits instead of being highlighted now.
bool TagHighlighter::Defer() {
  const QTextBlock block = currentBlock();
  const bool waiting = currentBlockState() == PENDING;
  if (target_ != nullptr) {
    // A chosen block is done now; one after it whose input changed is done again, one
    // that waits keeps its turn.
    return block.blockNumber() != targetNumber_ && waiting;
  }
  if (bulkFrom_ >= 0 && block.position() >= bulkFrom_ && block.position() <= bulkTo_) {
    if (bulkBudget_ > 0) {
      --bulkBudget_;
      return false;
    }
  } else if (!waiting ||
             (block.position() <= editTo_ && block.position() + block.length() > editFrom_)) {
    return false;
  }
  if (!waiting) {
    sweepClean_ = false;
    if (!idle_.isActive()) idle_.start();
  }
  return true;
}

void TagHighlighter::ExtendWindow(std::string& window, QTextBlock& last, std::size_t least,
                                  bool& ends) const {
  while (window.size() < least && last.next().isValid()) {
    last = last.next();
    window += "\r\n";
    window += WidgetToDocumentText(Units(last.text()));
  }
  ends = !last.next().isValid();
}

struct TagHighlighter::Colouring {
  std::vector<std::uint8_t> byUnit;  // one for each widget unit of the block
  std::vector<Mark> marks;
  bool undecided = false;
  std::int32_t next = 0;

  // As the base class's setFormat: later spans go over earlier ones, cut at the block.
  void Paint(int start, int count, std::uint8_t slot) {
    const auto size = static_cast<int>(byUnit.size());
    if (start < 0 || start >= size) return;
    std::fill(byUnit.begin() + start, byUnit.begin() + std::min(start + count, size), slot);
  }
  // Each run of one slot, in order: `use(start, length, slot)`.
  template <typename Use>
  void Runs(Use use) const {
    const auto size = static_cast<int>(byUnit.size());
    for (int start = 0; start < size;) {
      int end = start + 1;
      while (end < size &&
             byUnit[static_cast<std::size_t>(end)] == byUnit[static_cast<std::size_t>(start)]) {
        ++end;
      }
      if (byUnit[static_cast<std::size_t>(start)] != NO_SLOT) {
        use(start, end - start, byUnit[static_cast<std::size_t>(start)]);
      }
      start = end;
    }
  }
  // The block's user data: none for a block without marks.
  BlockMarks* Data() {
    if (marks.empty() && !undecided) return nullptr;
    auto* data = new BlockMarks;
    data->marks = std::move(marks);
    data->undecided = undecided;
    return data;
  }
};

const QTextCharFormat* TagHighlighter::SlotFormat(std::uint8_t slot) const {
  if (slot == WARNING_SLOT) return &warningFormat_;
  return slot == NO_SLOT ? nullptr : &formats_[slot - 1];
}

void TagHighlighter::highlightBlock(const QString& /*text*/) {
  if (Defer()) {
    setCurrentBlockState(PENDING);
    setCurrentBlockUserData(nullptr);
    return;
  }
  looked_.clear();  // an edit: its pictures as they are now
  Colouring colouring = Colour(currentBlock(), std::max(previousBlockState(), 0));
  colouring.Runs([this](int start, int length, std::uint8_t slot) {
    setFormat(start, length, *SlotFormat(slot));
  });
  setCurrentBlockState(colouring.next);
  setCurrentBlockUserData(colouring.Data());
}

// `carry`: the characters of this block that a tag of an earlier block takes.
TagHighlighter::Colouring TagHighlighter::Colour(const QTextBlock& block, std::int32_t carry) {
  const QString text = block.text();
  const std::u16string_view units = Units(text);
  Colouring colouring;
  colouring.byUnit.assign(units.size(), NO_SLOT);
  const std::string own = WidgetToDocumentText(units);
  const auto length = static_cast<std::int32_t>(own.size());
  const bool sameOffsets = own.size() == units.size();
  const auto widget = [&](std::int32_t offset) {
    return sameOffsets
               ? offset
               : static_cast<int>(DocumentToWidgetOffset(units, static_cast<std::size_t>(offset)));
  };
  if (carry > 0) colouring.Paint(0, widget(std::min(carry, length)), SlotOf(TagOpening::Picture));
  if (carry >= length) {
    colouring.next = carry >= length + 2 ? carry - (length + 2) : 0;
  } else {
    std::string window = own;
    QTextBlock last = block;
    bool ends = false;
    std::size_t least = own.size() + 2 + convert::TAG_LOOKAHEAD;
    ExtendWindow(window, last, least, ends);
    convert::TagScanRequest request;
    request.from = carry;
    request.to = length;
    request.folders = folders_ ? folders_() : convert::PictureFolders{};
    convert::TagScanResult result;
    for (;;) {
      request.text = window;
      request.endsDocument = ends;
      result = convert::ScanTags(request, [this](const std::string& path) { return Lookup(path); });
      if (!result.needsMoreText || ends) break;
      // A picture tag reads on to its delimiters: twice the text each time.
      least = window.size() * 2;
      ExtendWindow(window, last, least, ends);
    }
    for (const convert::ScannedTag& tag : result.tags) {
      const int start = widget(tag.position);
      const int end = widget(std::min(tag.position + tag.length, length));
      colouring.Paint(start, end - start, SlotOf(tag.kind));
    }
    for (const convert::ScannedWarning& warning : result.warnings) {
      const int at = widget(warning.position);
      colouring.Paint(at, 1, WARNING_SLOT);
      QString tip =
          QString::fromUtf8(warning.text.data(), static_cast<qsizetype>(warning.text.size()));
      tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      colouring.marks.push_back({at, warning.kind, tip});
    }
    colouring.undecided = !result.undecided.empty();
    colouring.next = result.end >= length + 2 ? result.end - (length + 2) : 0;
  }
  MarkLostCharacters(units, colouring);
  return colouring;
}

// Characters that Windows-1252 lacks reach the calculator as "?": underlined, with a
// tooltip that says so.
void TagHighlighter::MarkLostCharacters(std::u16string_view units, Colouring& colouring) {
  for (const LostSpan& lost : LostCharacters(units)) {
    const auto at = static_cast<int>(lost.at);
    colouring.Paint(at, static_cast<int>(lost.units), WARNING_SLOT);
    colouring.marks.push_back({at, std::nullopt, QString::fromUtf8(LOST_CHARACTER_TIP)});
  }
}

std::optional<convert::PathFacts> TagHighlighter::Lookup(const std::string& path) {
  // A file is looked at once in a batch of blocks (each look costs a stat or two).
  const auto seen = looked_.find(path);
  if (seen != looked_.end()) return seen->second;
  std::optional<convert::PathFacts> facts;
  if (pictures_->Knows(path)) facts = convert::FactsOfLoad(pictures_->Load(path));
  looked_.emplace(path, facts);
  if (facts) return facts;
  const std::lock_guard lock{mutex_};
  if (asked_.insert(path).second) {
    queue_.push_back(path);
    if (!decoder_.joinable()) decoder_ = std::thread{&TagHighlighter::Decode, this};
    wake_.notify_one();
  }
  return std::nullopt;
}

void TagHighlighter::Decode() {
  std::unique_lock lock{mutex_};
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::string path = queue_.front();
    queue_.pop_front();
    lock.unlock();
    pictures_->Load(path);
    lock.lock();
    asked_.erase(path);
    // Dropped with the highlighter when it is gone before the answer is taken.
    QMetaObject::invokeMethod(this, &TagHighlighter::PicturesDecoded, Qt::QueuedConnection);
    done_.notify_all();
  }
}

void TagHighlighter::PicturesDecoded() {
  bool any = false;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const auto* data = static_cast<const BlockMarks*>(block.userData());
    if (data != nullptr && data->undecided) {
      block.setUserState(PENDING);
      any = true;
    }
  }
  if (!any) return;
  sweepClean_ = false;
  if (!idle_.isActive()) idle_.start();
  editor_.viewport()->update();
}

void TagHighlighter::WaitForPictures() {
  std::unique_lock lock{mutex_};
  done_.wait(lock, [this] { return asked_.empty(); });
}

void TagHighlighter::Highlight(const QTextBlock& first) {
  // A waiting block without a "<", no tag carried into it and no colours yet gets none:
  // it is marked done as it stands. Most blocks of a document are such.
  if (first.userState() == PENDING && first.userData() == nullptr &&
      first.previous().userState() <= 0 && first.layout()->formats().isEmpty() &&
      !first.text().contains(u'<')) {
    QTextBlock done = first;
    done.setUserState(0);
    return;
  }
  if (!first.layout()->preeditAreaText().isEmpty()) {
    // Text being composed: the base class keeps its formats apart from the colours.
    Flush();
    target_ = this;
    targetNumber_ = first.blockNumber();
    rehighlightBlock(first);
    target_ = nullptr;
    return;
  }
  // The colours go straight to the layout, which drops its lines: Qt lays the block out
  // again, with them, when it is shown. Going through the base class would lay it out
  // at once, twice. A block after it that its new end changes is done too.
  for (QTextBlock block = first;;) {
    const int before = block.userState();
    Colouring colouring = Colour(block, std::max(block.previous().userState(), 0));
    QList<QTextLayout::FormatRange> ranges;
    colouring.Runs([&](int start, int length, std::uint8_t slot) {
      ranges.append({start, length, *SlotFormat(slot)});
    });
    QTextLayout* layout = block.layout();
    if (ranges != layout->formats()) {
      layout->setFormats(ranges);
      const int end = block.position() + block.length();
      dirtyFrom_ = dirtyFrom_ < 0 ? block.position() : std::min(dirtyFrom_, block.position());
      dirtyTo_ = std::max(dirtyTo_, end);
    }
    block.setUserState(colouring.next);
    block.setUserData(colouring.Data());
    block = block.next();
    // A waiting block has its turn; one done with the same carry stays as it is.
    if (!block.isValid() || block.userState() == PENDING ||
        (before != PENDING && std::max(before, 0) == colouring.next)) {
      break;
    }
  }
}

void TagHighlighter::Flush() {
  looked_.clear();
  if (dirtyFrom_ < 0) return;
  const int from = dirtyFrom_;
  const int length = dirtyTo_ - dirtyFrom_;
  dirtyFrom_ = dirtyTo_ = -1;
  // Each new set of formats noted a change of its block that the document keeps until
  // the next edit ends: told now, before an edit would take it for its own. Over blocks
  // of their own the layout drops the lines it had and repaints; none is laid out here.
  document()->markContentsDirty(from, length);
}

void TagHighlighter::HighlightVisible() {
  const QRect area = editor_.viewport()->rect();
  // Below the top one, a block laid out takes its lines, one not laid out at least one:
  // the view is covered without laying anything out.
  QTextBlock block = editor_.cursorForPosition(area.topLeft()).block();
  const int lineHeight = std::max(1, editor_.fontMetrics().lineSpacing());
  int lines = area.height() / lineHeight + 2 + std::max(block.lineCount(), 1);
  for (; block.isValid() && lines > 0; block = block.next()) {
    if (block.userState() == PENDING) Highlight(block);
    lines -= std::max(block.layout()->lineCount(), 1);
  }
  Flush();
}

void TagHighlighter::IdleStep() {
  QElapsedTimer clock;
  clock.start();
  QTextBlock block = document()->findBlockByNumber(idleBlock_);
  while (block.isValid() && clock.nsecsElapsed() < IDLE_SLICE_NANOSECONDS) {
    if (block.userState() == PENDING) Highlight(block);
    block = block.next();
    ++idleBlock_;
  }
  Flush();
  if (block.isValid()) return;
  // A sweep to the end: done, unless blocks were set waiting meanwhile.
  idleBlock_ = 0;
  if (sweepClean_) {
    idle_.stop();
    return;
  }
  sweepClean_ = true;
}

bool TagHighlighter::HasPending() const {
  {
    const std::lock_guard lock{mutex_};
    if (!asked_.empty()) return true;
  }
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const auto* data = static_cast<const BlockMarks*>(block.userData());
    if (block.userState() == PENDING || (data != nullptr && data->undecided)) return true;
  }
  return false;
}

void TagHighlighter::FinishPending() {
  // A picture's answer may name another file to look at: a few rounds at most.
  for (int round = 0; round < 8; ++round) {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
      if (block.userState() == PENDING) Highlight(block);
    }
    Flush();
    WaitForPictures();
    bool undecided = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
      const auto* data = static_cast<const BlockMarks*>(block.userData());
      if (data != nullptr && data->undecided) {
        block.setUserState(PENDING);
        undecided = true;
      }
    }
    if (!undecided) break;
  }
  idle_.stop();
  idleBlock_ = 0;
  sweepClean_ = true;
}

std::vector<TagHighlighter::Mark> TagHighlighter::MarksAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const auto* data = static_cast<const BlockMarks*>(block.userData());
  return data != nullptr ? data->marks : std::vector<Mark>{};
}

std::vector<TagHighlighter::Mark> TagHighlighter::AllMarks() {
  FinishPending();
  std::vector<Mark> all;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const auto* data = static_cast<const BlockMarks*>(block.userData());
    if (data == nullptr) continue;
    for (Mark mark : data->marks) {
      mark.position += block.position();
      all.push_back(std::move(mark));
    }
  }
  return all;
}

bool TagHighlighter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &editor_) {
    if (event->type() == QEvent::PaletteChange) Refresh();
    return false;
  }
  if (event->type() == QEvent::Paint) {
    // What is about to be shown is highlighted first.
    HighlightVisible();
    return false;
  }
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QTextCursor cursor = editor_.cursorForPosition(help->pos());
    const int inBlock = cursor.positionInBlock();
    for (const Mark& mark : MarksAt(cursor.position())) {
      // The caret position nearest the pointer is on either side of the "<".
      if (mark.position == inBlock || mark.position + 1 == inBlock) {
        QToolTip::showText(help->globalPos(), mark.text, editor_.viewport());
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return false;
}

}  // namespace orlix::shell
