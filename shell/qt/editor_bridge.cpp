#include "shell/qt/editor_bridge.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "shell/widget_text.h"

namespace orlix::shell {

std::u16string EditorBridge::Text() const {
  // The raw text keeps no-break spaces (the plain text turns them into spaces).
  return editor_.document()->toRawText().toStdU16String();
}

std::string EditorBridge::DocumentText() const {
  return WidgetToDocumentText(Text());
}

Selection EditorBridge::GetSelection() const {
  return SelectionIn(Text());
}

Selection EditorBridge::SelectionIn(std::u16string_view text) const {
  const QTextCursor cursor = editor_.textCursor();
  return Selection{WidgetToDocumentOffset(text, static_cast<std::size_t>(cursor.selectionStart())),
                   WidgetToDocumentOffset(text, static_cast<std::size_t>(cursor.selectionEnd()))};
}

void EditorBridge::Apply(const TextEdit& edit) {
  Apply(edit, Text());
}

void EditorBridge::Apply(TextEdit (*command)(std::string_view text, Selection selection)) {
  const std::u16string before = Text();
  Apply(command(WidgetToDocumentText(before), SelectionIn(before)), before);
}

void EditorBridge::Apply(const TextEdit& edit, std::u16string_view before) {
  QTextCursor cursor{editor_.document()};
  cursor.beginEditBlock();
  // From the last insertion back, so that the earlier positions still hold; several
  // at one place go in in reverse, which leaves them in list order.
  for (auto it = edit.insertions.rbegin(); it != edit.insertions.rend(); ++it) {
    cursor.setPosition(static_cast<int>(DocumentToWidgetOffset(before, it->offset)));
    cursor.insertText(QString::fromStdU16String(DocumentToWidgetText(it->text)));
  }
  cursor.endEditBlock();

  const std::u16string after = Text();
  QTextCursor selection{editor_.document()};
  selection.setPosition(static_cast<int>(DocumentToWidgetOffset(after, edit.selection.start)));
  selection.setPosition(static_cast<int>(DocumentToWidgetOffset(after, edit.selection.end)),
                        QTextCursor::KeepAnchor);
  editor_.setTextCursor(selection);
}

void EditorBridge::InsertAtSelectionStart(const std::string& text) {
  Apply(InsertionAt(GetSelection().start, text));
}

void EditorBridge::Load(std::u16string text) {
  editor_.setPlainText(QString::fromStdU16String(text));
  editor_.document()->setModified(false);
}

void EditorBridge::Clear() {
  QTextCursor cursor{editor_.document()};
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  editor_.setTextCursor(cursor);
  editor_.document()->setModified(false);
}

bool EditorBridge::IsModified() const {
  return editor_.document()->isModified();
}

void EditorBridge::SetModified(bool modified) {
  editor_.document()->setModified(modified);
}

}  // namespace orlix::shell
