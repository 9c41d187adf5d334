// SPDX-License-Identifier: GPL-3.0-or-later
// The tag highlighter against the conversion: its marks must be the warnings a
// conversion of the same text logs, at the same positions with the same texts.
#include "shell/qt/tag_highlighter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/program_sizer.h"
#include "convert/run.h"
#include "convert/tag_scan.h"
#include "resources/menu.h"
#include "resources/string_table.h"
#include "shell/insert_image_command.h"
#include "shell/picture_folders.h"
#include "shell/qt/conversion_dialog.h"
#include "shell/qt/main_window.h"
#include "shell/qt/size_status.h"
#include "shell/widget_text.h"
#include "tests/picture/counting_decoder.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/shell/fake_shell_ui.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::shell {
namespace {

using testing::PrintTo;
using namespace std::string_literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A warning as a pair: the position of its "<" in the document text, and its lines.
using Warning = std::pair<std::int32_t, std::string>;

// Keeps the log and the position told before each WARNING entry.
class WarningSink final : public convert::ConversionSink {
 public:
  void LogAppend(std::string_view piece) override { log.append(piece); }
  void SetPos(int) override {}
  void WarningAt(std::int32_t position) override { starts.emplace_back(position, log.size()); }

  // Each warning entry: from its WARNING line up to the next empty line.
  std::vector<Warning> Warnings() const {
    std::vector<Warning> warnings;
    for (const auto& [position, at] : starts) {
      const std::size_t begin = log.find("WARNING : ", at);
      const std::size_t end = log.find("\r\n\r\n", begin);
      warnings.emplace_back(position,
                            log.substr(begin, end == std::string::npos ? end : end - begin));
    }
    return warnings;
  }

  std::string log;
  std::vector<std::pair<std::int32_t, std::size_t>> starts;
};

std::u16string_view Units(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// A course folder with its pictures, and a start folder with others.
class CourseFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Start());
    fs::create_directories(Course() + "/img");
    SaveBmp(Start() + "/ok.bmp", testing::HalvesPicture(20, 10));
    SaveBmp(Start() + "/tall.bmp", testing::HalvesPicture(1, 5000));
    testing::WriteBytes(Start() + "/text.png", "not a picture\r\n");
    std::string bomb = testing::PngBytes(1, 1, 8, 0, {"\0"s});
    bomb.replace(16, 8, "\x00\x00\xEA\x60\x00\x00\xEA\x60"s);
    testing::WriteBytes(Start() + "/bomb.png", bomb);
    SaveBmp(Course() + "/img/course.bmp", testing::HalvesPicture(30, 12));
    testing::WriteBytes(Course() + "/text.png", "not a picture either\r\n");
  }
  static void SaveBmp(const std::string& path, const testing::SurfacePtr& picture) {
    ASSERT_TRUE(picture && testing::SaveBmp(*picture, path)) << path;
  }
  std::string Start() const { return dir_.File("start"); }
  std::string Course() const { return dir_.File("course"); }

  std::vector<Warning> ConversionWarnings(const std::string& text,
                                          const convert::PictureFolders& folders) {
    convert::ConversionRequest request;
    request.text = text;
    request.programPath = dir_.File("out.8xp");
    request.startDir = folders.startDir;
    request.documentDir = folders.documentDir;
    WarningSink sink;
    convert::ConvertDocument(std::move(request), sink);
    return sink.Warnings();
  }

  // The marks of the highlighter over an editor holding `text`, in document offsets.
  static std::vector<Warning> HighlighterWarnings(const std::string& text,
                                                  const convert::PictureFolders& folders) {
    QPlainTextEdit editor;
    TagHighlighter highlighter{editor, [folders] { return folders; }};
    editor.setPlainText(QString::fromStdU16String(DocumentToWidgetText(text)));
    const QString widgetText = editor.toPlainText();
    std::vector<Warning> warnings;
    for (const TagHighlighter::Mark& mark : highlighter.AllMarks()) {
      std::string lines = mark.text.toStdString();
      for (std::size_t at = lines.find('\n'); at != std::string::npos;
           at = lines.find('\n', at + 2)) {
        lines.replace(at, 1, "\r\n");
      }
      warnings.emplace_back(static_cast<std::int32_t>(WidgetToDocumentOffset(
                                Units(widgetText), static_cast<std::size_t>(mark.position))),
                            lines);
    }
    return warnings;
  }

  testing::TempDir dir_;
};

struct MarkCase {
  const char* name;
  std::string text;  // Windows-1252, CR LF
  // How many "<" get a warning: without a document folder, and with the course folder.
  std::size_t warnings;
  std::size_t warningsBesideCourse;
};

class HighlighterMarksTest : public CourseFolders,
                             public ::testing::WithParamInterface<MarkCase> {};

TEST_P(HighlighterMarksTest, AreTheWarningsOfAConversion) {
  const MarkCase& c = GetParam();
  const convert::PictureFolders alone{"", Start()};
  const convert::PictureFolders beside{Course(), Start()};
  const std::vector<Warning> converted = ConversionWarnings(c.text, alone);
  EXPECT_EQ(converted.size(), c.warnings);
  EXPECT_EQ(HighlighterWarnings(c.text, alone), converted);
  const std::vector<Warning> convertedBeside = ConversionWarnings(c.text, beside);
  EXPECT_EQ(convertedBeside.size(), c.warningsBesideCourse);
  EXPECT_EQ(HighlighterWarnings(c.text, beside), convertedBeside);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, HighlighterMarksTest,
    ::testing::Values(
        MarkCase{"PlainLessThanIsText", "a < b <x <IMG <Center> <INVERSE> <0X41> <", 0, 0},
        MarkCase{"ValidTags", "<center>Title<center>\r\n<inverse>x<inverse><0x41><0xff>", 0, 0},
        MarkCase{"HexFaults", "<0x1> <0xG1> <0x123> <0x> <0x41>", 4, 4},
        MarkCase{"HexExcerptCutAtFifteen", "<0xABCDEFGHIJKLMNOPQRST", 1, 1},
        MarkCase{"HexAtTheEnd", "text <0x12", 1, 1},
        MarkCase{"HexReadsIntoTheNextLine", "ab<0x\r\n>c<0x4\r\n1>", 2, 2},
        MarkCase{"AccentsBeforeTheTag", "\xE9t\xE9 \x80 <0xZZ>", 1, 1},
        MarkCase{"PictureFaults",
                 "<IMG:ok.bmp:100%:384> <IMG:missing.png:50%:384>\r\n<IMG:text.png:100%:384> "
                 "<IMG:bomb.png:100%:384> <IMG:tall.bmp:100%:384>",
                 4, 4},
        // Found below the course folder first, below the start folder else.
        MarkCase{"CourseFolderFirst", "<IMG:img/course.bmp:100%:384> <IMG:img\\course.bmp:50%:384>",
                 2, 0},
        MarkCase{"AbsolutePaths", "<IMG:/nonexistent/x.png:100%:384> <IMG:C:\\x.bmp:1%:1>", 2, 2},
        MarkCase{"CutTag", "line <IMG:ok.bmp:100%\r\nnext line", 1, 1},
        MarkCase{"CutShortPath", "<IMG:ab", 1, 1},
        // The path runs on to the next line's colon; the second tag is read on its own.
        MarkCase{"PathAcrossLines", "<IMG:fo\r\n<IMG:ok.bmp:100%:384>", 1, 1},
        // The size field takes the line break: the tag spans two lines and the next
        // line's hex tag comes after it.
        MarkCase{"TagSpansLines", "a <IMG:ok.bmp:5\r\n0%:384> <0x1>\r\n<0x1>", 2, 2},
        // The next line's "<0x1" is part of the size field: no warning there.
        MarkCase{"TagTakesTheNextLinesLessThan", "<IMG:ok.bmp:5\r\n<0x1%:384> <0x1>", 1, 1},
        MarkCase{"TagInsidePictureTag", "<IMG:ok.bmp:100%:3<0x1>", 0, 0},
        MarkCase{"FieldTooLong", "<IMG:ok.bmp:100000000000%:384>", 1, 1}),
    testing::CaseName{});

TEST_F(CourseFolders, TagsAreColouredAsTheyAreRead) {
  QPlainTextEdit editor;
  TagHighlighter highlighter{editor, [this] { return convert::PictureFolders{"", Start()}; }};
  editor.setPlainText("<center>T<inverse>x<0x41><IMG:ok.bmp:100%:384><0x1>");
  highlighter.FinishPending();
  const QTextBlock block = editor.document()->firstBlock();
  std::vector<std::pair<int, int>> spans;
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    spans.emplace_back(range.start, range.length);
  }
  const std::vector<std::pair<int, int>> expected{{0, 8}, {9, 9}, {19, 6}, {25, 21}, {46, 1}};
  EXPECT_EQ(spans, expected);
  const auto formats = block.layout()->formats();
  ASSERT_EQ(formats.size(), 5);
  EXPECT_EQ(formats[4].format.underlineStyle(), QTextCharFormat::WaveUnderline);
  EXPECT_NE(formats[0].format.foreground(), formats[2].format.foreground());
  EXPECT_NE(formats[2].format.foreground(), formats[3].format.foreground());
}

using testing::CountingDecoder;

TEST_F(CourseFolders, PicturesAreDecodedOnceAndAgainWhenTheyChange) {
  CountingDecoder decoder;
  convert::MeasuringDecoder pictures{&decoder};
  QPlainTextEdit editor;
  TagHighlighter highlighter{editor,
                             [this] {
                               return convert::PictureFolders{"", Start()};
                             },
                             &pictures};
  editor.setPlainText("<IMG:ok.bmp:100%:384> x");
  editor.moveCursor(QTextCursor::End);
  QTest::keyClicks(&editor, "typing on");
  highlighter.FinishPending();
  EXPECT_EQ(decoder.loads, 1);
  EXPECT_TRUE(highlighter.MarksAt(0).empty());

  // The file becomes too tall: the next keystroke sees it.
  SaveBmp(Start() + "/ok.bmp", testing::HalvesPicture(2, 4000));
  fs::last_write_time(Start() + "/ok.bmp",
                      fs::last_write_time(Start() + "/ok.bmp") + std::chrono::seconds{1});
  QTest::keyClicks(&editor, "!");
  highlighter.FinishPending();
  EXPECT_EQ(decoder.loads, 2);
  const std::vector<TagHighlighter::Mark> marks = highlighter.MarksAt(0);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].position, 0);
  EXPECT_TRUE(marks[0].text.endsWith(
      QString::fromUtf8(resources::LoadString(resources::ids::PICTURE_TOO_TALL))))
      << marks[0].text.toStdString();
}

// Holds every decode until it is let go.
class HeldDecoder final : public picture::PictureDecoder {
 public:
  picture::LoadResult Load(const std::string& path) override {
    std::unique_lock lock{mutex_};
    go_.wait(lock, [this] { return released_; });
    return picture::SharedDecoder().Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return picture::SharedDecoder().GetRgb(); }
  void Release() {
    const std::lock_guard lock{mutex_};
    released_ = true;
    go_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable go_;
  bool released_ = false;
};

TEST_F(CourseFolders, TypingNeverWaitsForAPictureBeingDecoded) {
  HeldDecoder decoder;
  convert::MeasuringDecoder pictures{&decoder};
  QPlainTextEdit editor;
  editor.show();
  TagHighlighter highlighter{editor,
                             [this] {
                               return convert::PictureFolders{"", Start()};
                             },
                             &pictures};
  editor.setPlainText("<0x1> <IMG:tall.bmp:100%:384>");
  editor.moveCursor(QTextCursor::End);
  QTest::keyClicks(&editor, " typing on");
  // The hex tag is marked at once; the picture's tag waits, unmarked.
  ASSERT_EQ(highlighter.MarksAt(0).size(), 1u);
  EXPECT_TRUE(highlighter.HasPending());
  decoder.Release();
  QTRY_COMPARE_WITH_TIMEOUT(highlighter.MarksAt(0).size(), 2u, 20000);
  EXPECT_EQ(highlighter.MarksAt(0)[1].position, 6);
}

TEST_F(CourseFolders, ABigDocumentIsHighlightedLazilyAndCompletely) {
  std::string text;
  for (int line = 0; line < 20000; ++line) {
    text += "line " + std::to_string(line) + " <0x1> <center> <IMG:ok.bmp:100%:384>\r\n";
  }
  QPlainTextEdit editor;
  editor.resize(400, 300);
  editor.show();
  convert::PictureFolders folders{"", Start()};
  TagHighlighter highlighter{editor, [&folders] { return folders; }};
  editor.setPlainText(QString::fromStdU16String(DocumentToWidgetText(text)));
  EXPECT_TRUE(highlighter.HasPending());
  EXPECT_EQ(highlighter.MarksAt(0).size(), 1u);
  // Typing far down, in a waiting part, marks that line at once.
  QTextCursor cursor{editor.document()->findBlockByNumber(15000)};
  cursor.insertText("<0x2");
  EXPECT_EQ(highlighter.MarksAt(cursor.position()).size(), 2u);
  QTRY_VERIFY_WITH_TIMEOUT(!highlighter.HasPending(), 60000);

  convert::MeasuringDecoder pictures;
  const std::string now = WidgetToDocumentText(Units(editor.toPlainText()));
  const convert::TagScanResult scan = convert::ScanTags({now, true, 0, -1, folders}, pictures);
  const std::vector<TagHighlighter::Mark> marks = highlighter.AllMarks();
  ASSERT_EQ(marks.size(), scan.warnings.size());
  EXPECT_EQ(marks.size(), 20001u);
}

// The colours of every block and the marks, as the highlighter holds them.
struct Highlighting {
  std::vector<QList<QTextLayout::FormatRange>> formats;
  std::vector<std::vector<std::pair<int, QString>>> marks;
  bool operator==(const Highlighting&) const = default;
};

Highlighting HighlightingOf(const QTextDocument& document, const TagHighlighter& highlighter) {
  Highlighting all;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    all.formats.push_back(block.layout()->formats());
    std::vector<std::pair<int, QString>> marks;
    for (const TagHighlighter::Mark& mark : highlighter.MarksAt(block.position())) {
      marks.emplace_back(mark.position, mark.text);
    }
    all.marks.push_back(std::move(marks));
  }
  return all;
}

// The first block where two highlightings differ, for a failure's message.
int FirstDifference(const Highlighting& a, const Highlighting& b) {
  const std::size_t blocks = std::min(a.formats.size(), b.formats.size());
  for (std::size_t i = 0; i < blocks; ++i) {
    if (a.formats[i] != b.formats[i] || a.marks[i] != b.marks[i]) return static_cast<int>(i);
  }
  return static_cast<int>(blocks);
}

// Pixels of the viewport in the hue of the centre tags (a blue, 215) as painted.
int CentreBluePixels(QPlainTextEdit& editor) {
  editor.viewport()->repaint();
  const QImage shot = editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor pixel = shot.pixelColor(x, y);
      if (pixel.hsvSaturation() > 100 && std::abs(pixel.hsvHue() - 215) <= 12) ++count;
    }
  }
  return count;
}

// A line of every tag; every fiftieth ends in a picture tag whose size field runs on to
// the next line, which it colours from its start.
std::string BigTaggedText(int lines) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    text += "line " + std::to_string(line) + " <center>Title<center> <0x1> <IMG:ok.bmp:100%:384>";
    text += line % 50 == 49 ? " <IMG:ok.bmp:5\r\n0%:384> after\r\n" : "\r\n";
  }
  return text;
}

struct ScrollCase {
  const char* name;
  int block;  // the block scrolled to; from the end when negative
  std::size_t marks;
};

class LazyColoursTest : public CourseFolders, public ::testing::WithParamInterface<ScrollCase> {};

// Scrolls `editor` to `block`.
void ShowBlock(QPlainTextEdit& editor, const QTextBlock& block) {
  editor.setTextCursor(QTextCursor{block});
  editor.centerCursor();
}

// The lines of the view painted without colours (every line of the text has some).
int UncolouredLinesShown(QPlainTextEdit& editor) {
  editor.viewport()->repaint();
  const QRect view = editor.viewport()->rect();
  const QTextBlock last = editor.cursorForPosition(view.bottomLeft()).block();
  int uncoloured = 0;
  for (QTextBlock block = editor.cursorForPosition(view.topLeft()).block(); block.isValid();
       block = block.next()) {
    const bool empty = block.length() <= 1;
    if (!empty && (block.layout()->lineCount() == 0 || block.layout()->formats().isEmpty())) {
      ++uncoloured;
    }
    if (block == last) break;
  }
  return uncoloured;
}

// Opened and scrolled at once, the view is painted in its colours while the rest waits.
// Once the highlighter is idle, the blocks never shown are coloured but not laid out
// (laying them out was most of the cost of opening); scrolled to, they are painted in
// their colours and their marks are there: the same as the text highlighted at once.
TEST_P(LazyColoursTest, AreWhatIsPaintedWhereverTheViewGoes) {
  constexpr int LINES = 20000;
  constexpr int NEVER_SHOWN = 7000;  // far from every case's view
  QPlainTextEdit editor;
  editor.resize(500, 300);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  // The picture known already: its tags are decided (and coloured) at once.
  convert::MeasuringDecoder pictures;
  pictures.Load(Start() + "/ok.bmp");
  TagHighlighter highlighter{editor,
                             [this] {
                               return convert::PictureFolders{"", Start()};
                             },
                             &pictures};
  editor.setPlainText(QString::fromStdU16String(DocumentToWidgetText(BigTaggedText(LINES))));
  QTextDocument& document = *editor.document();
  const ScrollCase& c = GetParam();
  const QTextBlock block =
      document.findBlockByNumber(c.block >= 0 ? c.block : document.blockCount() + c.block);
  ShowBlock(editor, block);
  EXPECT_EQ(UncolouredLinesShown(editor), 0);
  EXPECT_GT(CentreBluePixels(editor), 20);
  EXPECT_EQ(highlighter.MarksAt(block.position()).size(), c.marks) << block.text().toStdString();
  EXPECT_TRUE(highlighter.HasPending());

  QTRY_VERIFY_WITH_TIMEOUT(!highlighter.HasPending(), 60000);
  const QTextBlock unseen = document.findBlockByNumber(NEVER_SHOWN);
  EXPECT_EQ(unseen.layout()->lineCount(), 0) << "laid out before it was shown";
  EXPECT_FALSE(unseen.layout()->formats().isEmpty());
  ShowBlock(editor, unseen);
  EXPECT_EQ(UncolouredLinesShown(editor), 0);
  EXPECT_GT(CentreBluePixels(editor), 20);
  EXPECT_GT(unseen.layout()->lineCount(), 0);
  EXPECT_EQ(highlighter.MarksAt(unseen.position()).size(), 1u);
  EXPECT_FALSE(highlighter.HasPending());

  QPlainTextEdit fresh;
  TagHighlighter reference{fresh, [this] { return convert::PictureFolders{"", Start()}; }};
  fresh.setPlainText(editor.toPlainText());
  reference.FinishPending();
  const Highlighting lazy = HighlightingOf(document, highlighter);
  const Highlighting direct = HighlightingOf(*fresh.document(), reference);
  EXPECT_TRUE(lazy == direct) << "first differs at block " << FirstDifference(lazy, direct);
}

INSTANTIATE_TEST_SUITE_P(Scrolled, LazyColoursTest,
                         ::testing::Values(ScrollCase{"ToTheMiddle", 10000, 1},
                                           // The last line but the empty one: a tag's end.
                                           ScrollCase{"ToTheEnd", -2, 0},
                                           ScrollCase{"ToALineATagRunsInto", 50, 0}),
                         testing::CaseName{});

struct EditCase {
  const char* name;
  std::function<void(QPlainTextEdit&)> edit;
  bool small = true;  // done at once: nothing waits afterwards
};

// An edit of a lazily highlighted document: the block at `line`'s start.
QTextCursor LineStart(QPlainTextEdit& editor, int line) {
  return QTextCursor{editor.document()->findBlockByNumber(line)};
}

class EditAfterIdleTest : public CourseFolders, public ::testing::WithParamInterface<EditCase> {};

// Edits once every block is coloured leave the colours and marks of the same text
// highlighted from scratch, shown or not, carried into the next lines or not.
TEST_P(EditAfterIdleTest, LeavesTheColoursOfTheTextAsItIs) {
  QPlainTextEdit editor;
  editor.resize(500, 300);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  TagHighlighter highlighter{editor, [this] { return convert::PictureFolders{"", Start()}; }};
  editor.setPlainText(QString::fromStdU16String(DocumentToWidgetText(BigTaggedText(2000))));
  QTRY_VERIFY_WITH_TIMEOUT(!highlighter.HasPending(), 60000);
  GetParam().edit(editor);
  // A small edit colours its lines at once; the document is not highlighted again.
  if (GetParam().small) {
    EXPECT_FALSE(highlighter.HasPending());
  }
  editor.viewport()->repaint();
  QTRY_VERIFY_WITH_TIMEOUT(!highlighter.HasPending(), 60000);

  QPlainTextEdit fresh;
  TagHighlighter reference{fresh, [this] { return convert::PictureFolders{"", Start()}; }};
  fresh.setPlainText(editor.toPlainText());
  reference.FinishPending();
  const Highlighting edited = HighlightingOf(*editor.document(), highlighter);
  const Highlighting direct = HighlightingOf(*fresh.document(), reference);
  EXPECT_TRUE(edited == direct) << "first differs at block " << FirstDifference(edited, direct);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditAfterIdleTest,
    ::testing::Values(EditCase{"TypedInAShownLine",
                               [](QPlainTextEdit& editor) {
                                 editor.setTextCursor(LineStart(editor, 3));
                                 QTest::keyClicks(&editor, "<0x2 <center>");
                               }},
                      // Far below the view: the line was coloured without being laid out.
                      EditCase{"TypedInALineNeverShown",
                               [](QPlainTextEdit& editor) {
                                 LineStart(editor, 1500).insertText("<0x3");
                               }},
                      // The tag across lines 1549 and 1550 loses its end: line 1550 is no longer
                      // taken, from its start.
                      EditCase{"ATagAcrossLinesCut",
                               [](QPlainTextEdit& editor) {
                                 QTextCursor cursor = LineStart(editor, 1550);
                                 cursor.movePosition(QTextCursor::NextCharacter,
                                                     QTextCursor::KeepAnchor, 3);
                                 cursor.insertText("<0x4>");
                               }},
                      // A picture tag opened at the end of a line takes the next one's start.
                      EditCase{"ATagOpenedAcrossLines",
                               [](QPlainTextEdit& editor) {
                                 QTextCursor cursor = LineStart(editor, 1200);
                                 cursor.movePosition(QTextCursor::EndOfBlock);
                                 cursor.insertText(" <IMG:ok.bmp:10");
                               }},
                      EditCase{"UndoneAndRedone",
                               [](QPlainTextEdit& editor) {
                                 LineStart(editor, 1300).insertText("<IMG:ok.bmp:7");
                                 LineStart(editor, 10).insertText("<0x5");
                                 editor.undo();
                                 editor.undo();
                                 editor.redo();
                               }},
                      EditCase{"PastedInOnePiece",
                               [](QPlainTextEdit& editor) {
                                 editor.setTextCursor(LineStart(editor, 900));
                                 editor.insertPlainText(QString::fromStdU16String(
                                     DocumentToWidgetText(BigTaggedText(400) + "<IMG:ok.bmp:1")));
                               },
                               false}),
    testing::CaseName{});

// Text being composed with an input method stays as the input method shows it when
// its line is coloured again (here by a change of palette): its own underline, the tags
// after it coloured where they are shown.
TEST(ComposedText, KeepsItsFormatsWhenItsLineIsColouredAgain) {
  QPlainTextEdit editor;
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  TagHighlighter highlighter{editor, [] { return convert::PictureFolders{}; }};
  editor.setPlainText("ab <0x41> cd");
  highlighter.FinishPending();
  QTextCursor cursor{editor.document()};
  editor.setTextCursor(cursor);
  QTextCharFormat composing;
  composing.setFontUnderline(true);
  QInputMethodEvent event{"xy", {{QInputMethodEvent::TextFormat, 0, 2, composing}}};
  QApplication::sendEvent(&editor, &event);
  const QTextLayout& layout = *editor.document()->firstBlock().layout();
  ASSERT_EQ(layout.preeditAreaText(), "xy");

  QPalette palette = editor.palette();
  palette.setColor(QPalette::Base, QColor(30, 30, 30));
  palette.setColor(QPalette::Text, QColor(230, 230, 230));
  editor.setPalette(palette);
  highlighter.FinishPending();
  std::vector<std::tuple<int, int, bool>> spans;
  for (const QTextLayout::FormatRange& range : layout.formats()) {
    spans.emplace_back(range.start, range.length, range.format.fontUnderline());
  }
  // The composed "xy" first, then "<0x41>", 3 characters in, moved on by the 2.
  const std::vector<std::tuple<int, int, bool>> expected{{0, 2, true}, {5, 6, false}};
  EXPECT_EQ(spans, expected);
  EXPECT_EQ(layout.preeditAreaText(), "xy");
}

// Opening a big document: the lines without a "<" are done without being laid out
// (shaping every line of a long document cost seconds), the lines with tags are
// coloured, and nothing waits afterwards.
TEST_F(CourseFolders, PlainLinesOfABigDocumentAreDoneWithoutLayingThemOut) {
  std::string text;
  for (int line = 0; line < 3000; ++line) {
    // The first line has tags: the editor lays out the line of its cursor itself.
    text += line % 500 == 0 ? "a <center>tag<center> line\r\n" : "a plain line of words\r\n";
  }
  QPlainTextEdit editor;  // never shown: nothing is laid out to be painted
  TagHighlighter highlighter{editor, [this] { return convert::PictureFolders{"", Start()}; }};
  editor.setPlainText(QString::fromStdU16String(DocumentToWidgetText(text)));
  highlighter.FinishPending();
  EXPECT_FALSE(highlighter.HasPending());
  int plainLaidOut = 0;
  int coloured = 0;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
    if (block.text().contains(u'<')) {
      coloured += block.layout()->formats().size() == 2 ? 1 : 0;
    } else {
      EXPECT_TRUE(block.layout()->formats().isEmpty()) << block.blockNumber();
      plainLaidOut += block.layout()->lineCount() > 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(coloured, 6);
  EXPECT_EQ(plainLaidOut, 0);
}

// Insert image, the conversion and the highlighter agree on a picture in the course
// folder, and the folder converts the same once moved.
TEST_F(CourseFolders, RelativePathsResolveTheSameEverywhereAndTheFolderMoves) {
  const std::string picture = Course() + "/img/course.bmp";
  class Ui final : public InsertImageUi {
   public:
    explicit Ui(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> AskPicturePath() override { return path_; }
    void ShowError(std::string_view message) override { ADD_FAILURE() << message; }

   private:
    std::string path_;
  } ui{picture};
  std::string tag;
  bool active = false;
  const PreviewRunner validate = [](preview::PictureLoad&, picture::GetRgbFunction) {
    preview::PreviewResult result;
    result.outcome = preview::PreviewResult::Outcome::Validated;
    result.sizePercent = 100;
    result.threshold = 384;
    return result;
  };
  const convert::PictureFolders folders =
      EditorPictureFolders(Course() + "/notes.txt", dir_.File("elsewhere"));
  ASSERT_EQ(folders.documentDir, Course());
  EXPECT_EQ(InsertImage({ui,
                         picture::SharedDecoder(),
                         validate,
                         [&tag](const std::string& text) { tag = text; },
                         active,
                         {},
                         [&folders] { return folders.documentDir; }}),
            InsertImageOutcome::Inserted);
  EXPECT_EQ(tag, "<IMG:img/course.bmp:100%:384>");

  const auto convert = [&](const convert::PictureFolders& where) {
    convert::ConversionRequest request;
    request.text = "Notes\r\n" + tag;
    request.programPath = dir_.File("notes.8xp");
    request.startDir = where.startDir;
    request.documentDir = where.documentDir;
    testing::RecordingSink sink;
    const convert::ConversionOutcome outcome = convert::ConvertDocument(std::move(request), sink);
    EXPECT_EQ(outcome.warningCount, 0) << sink.log;
    EXPECT_NE(sink.log.find("Picture successfully converted"), std::string::npos) << sink.log;
    return testing::ReadBytes(dir_.File("notes.8xp"));
  };
  const testing::Bytes before = convert(folders);
  EXPECT_TRUE(HighlighterWarnings("Notes\r\n" + tag, folders).empty());

  fs::rename(Course(), dir_.File("moved"));
  const convert::PictureFolders moved =
      EditorPictureFolders(dir_.File("moved") + "/notes.txt", dir_.File("elsewhere"));
  EXPECT_EQ(convert(moved), before);
  EXPECT_TRUE(HighlighterWarnings("Notes\r\n" + tag, moved).empty());
  // Without the document's folder the picture is not found.
  EXPECT_EQ(HighlighterWarnings("Notes\r\n" + tag, {"", dir_.File("elsewhere")}).size(), 1u);
}

// The main window reads relative tags against the folder of the document it holds, in
// the highlighter and in Convert; an untitled document has only the start folder.
TEST_F(CourseFolders, TheMainWindowLooksBesideItsDocument) {
  const std::string notes = Course() + "/notes.txt";
  testing::WriteBytes(notes, "Week 1\r\n<IMG:img/course.bmp:100%:384>");
  auto ui = std::make_unique<testing::FakeShellUi>();
  testing::FakeShellUi& answers = *ui;
  MainWindow window{Start(), std::move(ui)};
  ASSERT_NE(window.Highlighter(), nullptr);
  ASSERT_TRUE(window.OpenDocument(notes));
  EXPECT_EQ(window.PictureFolders().documentDir, Course());
  EXPECT_TRUE(window.Highlighter()->AllMarks().empty());

  answers.programPaths.push_back(dir_.File("NOTES.8xp"));
  window.RunCommand(resources::commands::CONVERT);
  QTRY_VERIFY_WITH_TIMEOUT(window.LatestConversion() && !window.LatestConversion()->Running(),
                           20000);
  EXPECT_NE(window.LatestConversion()->LogText().find("0 Warning(s)"), std::string::npos)
      << window.LatestConversion()->LogText();

  window.Files().Close();
  EXPECT_TRUE(window.PictureFolders().documentDir.empty());
  EXPECT_EQ(window.Highlighter()->AllMarks().size(), 0u);  // the text went with it
  window.Editor().setPlainText("<IMG:img/course.bmp:100%:384>");
  EXPECT_EQ(window.Highlighter()->AllMarks().size(), 1u);
}

// The status bar measures on a thread with the pictures it shares with the highlighter:
// a window closed in the middle of a measure ends cleanly.
TEST_F(CourseFolders, AWindowClosedWhileItsStatusBarMeasuresEndsCleanly) {
  std::string text;
  // Files that are not there, each looked for: a measure that takes a while.
  for (int i = 0; i < 20000; ++i) text += "<IMG:m" + std::to_string(i) + ".bmp:50%:384>\r\n";
  for (int round = 0; round < 3; ++round) {
    MainWindow window{Start(), std::make_unique<testing::FakeShellUi>()};
    window.Editor().setPlainText(QString::fromStdU16String(DocumentToWidgetText(text)));
    window.ProgramSize().Update();
  }
}

// Characters that neither Windows-1252 nor the calculator has are underlined, each with
// the tooltip that says the calculator shows "?" (a pair of surrogates as one character);
// those the calculator has (\u03C0, \u2264) are not, nor are the tags' warnings changed.
TEST(LostCharacters, AreMarkedAsBecomingAQuestionMark) {
  QPlainTextEdit editor;
  TagHighlighter highlighter{editor, [] { return convert::PictureFolders{}; }};
  editor.setPlainText(
      QString::fromUtf8("Aire \u03C0r\u00B2 \u221E\u00E9\nx \u2264 y "
                        "\U0001F600 <0x1>"));
  std::vector<std::pair<int, QString>> marks;
  for (const TagHighlighter::Mark& mark : highlighter.AllMarks()) {
    marks.emplace_back(mark.position, mark.kind ? QStringLiteral("tag") : mark.text);
  }
  const QString lost = QString::fromUtf8(TagHighlighter::LOST_CHARACTER_TIP);
  EXPECT_EQ(lost, "becomes ? on the calculator");
  // Positions from the document's start: the second line starts at 12.
  std::sort(marks.begin(), marks.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(marks,
            (std::vector<std::pair<int, QString>>{{9, lost}, {12 + 6, lost}, {12 + 9, "tag"}}));
}

// The tag colours stand out from the background in a light and in a dark palette, and
// follow a change of palette.
TEST(TagColours, AreReadableInLightAndDarkPalettes) {
  QPlainTextEdit editor;
  TagHighlighter highlighter{editor, [] { return convert::PictureFolders{}; }};
  for (const bool dark : {false, true}) {
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(0, 0, 0));
    editor.setPalette(palette);
    editor.setPlainText("<center>a<0x41><IMG:x.bmp:1%:1><inverse>");
    highlighter.FinishPending();
    const QTextBlock block = editor.document()->firstBlock();
    const auto formats = block.layout()->formats();
    ASSERT_EQ(formats.size(), 4) << dark;
    for (const QTextLayout::FormatRange& range : formats) {
      // A warning mark keeps the text's colour; its wavy line must show.
      const QColor text = range.format.hasProperty(QTextFormat::ForegroundBrush)
                              ? range.format.foreground().color()
                              : range.format.underlineColor();
      const QColor back = range.format.hasProperty(QTextFormat::BackgroundBrush)
                              ? range.format.background().color()
                              : palette.color(QPalette::Base);
      EXPECT_GE(std::abs(text.lightness() - back.lightness()), 70)
          << (dark ? "dark" : "light") << " at " << range.start;
    }
  }
}

struct TagPathCase {
  const char* name;
  std::string picture;
  std::string documentDir;
  std::string tagPath;
};

class PicturePathForTagTest : public ::testing::TestWithParam<TagPathCase> {};

TEST_P(PicturePathForTagTest, IsRelativeOnlyInsideTheDocumentsFolder) {
  const TagPathCase& c = GetParam();
  EXPECT_EQ(PicturePathForTag(c.picture, c.documentDir), c.tagPath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PicturePathForTagTest,
    ::testing::Values(TagPathCase{"Inside", "/c/notes/a.png", "/c/notes", "a.png"},
                      TagPathCase{"Below", "/c/notes/img/x/a.png", "/c/notes/", "img/x/a.png"},
                      TagPathCase{"Beside", "/c/notes2/a.png", "/c/notes", "/c/notes2/a.png"},
                      TagPathCase{"Above", "/c/a.png", "/c/notes", "/c/a.png"},
                      TagPathCase{"Untitled", "/c/a.png", "", "/c/a.png"},
                      TagPathCase{"DotsInThePath", "/c/notes/../notes/a.png", "/c/notes", "a.png"}),
    testing::CaseName{});

}  // namespace
}  // namespace orlix::shell
