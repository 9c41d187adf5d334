// The status bar's line about the program the document gives: "Size on the calculator:
// N bytes · needs M bytes free to run", in a warning colour when a freshly reset
// calculator can't run it. It is measured a moment after the typing stops, on a copy of
// the text, with each picture file decoded once.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "convert/budget.h"
#include "convert/program_sizer.h"

class QLabel;
class QPlainTextEdit;
class QStatusBar;

namespace orlix::shell {

class SizeStatus final : public QObject {
  Q_OBJECT

 public:
  // How long the text must stay unchanged before it is measured again, and how long
  // steady typing may keep the line from following it.
  static constexpr int SETTLE_MS = 250;
  static constexpr int LONGEST_WAIT_MS = 1000;

  // `pictures`, when given, measures the pictures (shared with the tag highlighter).
  SizeStatus(QPlainTextEdit& editor, std::string startDir, QStatusBar& bar,
             convert::MeasuringDecoder* pictures = nullptr);
  SizeStatus(const SizeStatus&) = delete;
  SizeStatus& operator=(const SizeStatus&) = delete;

  // Measures the text now.
  void Update();
  // Relative picture paths are looked for below `documentDir` first (empty: untitled).
  void SetDocumentDir(std::string documentDir);
  const QLabel& Label() const { return *label_; }
  const convert::MemoryBudget& Budget() const { return budget_; }
  bool Pending() const { return settle_.isActive(); }

 private:
  QPlainTextEdit& editor_;
  std::string startDir_;
  QLabel* label_;
  QTimer settle_;
  QTimer longest_;
  std::string documentDir_;
  std::unique_ptr<convert::ProgramSizer> sizer_;
  convert::MemoryBudget budget_;
};

}  // namespace orlix::shell
