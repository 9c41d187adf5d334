// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's line about the program the document gives: "N bytes · needs M free"
// (the tooltip says what they are), on one line, in a warning colour when a freshly reset
// calculator can't run it. With splitting on, the programs that a split conversion
// writes: "3 parts, all fit · needs M free", or the first part that can't run. It is measured a
// moment after the typing stops, on a copy of the text, on a thread of its own (a picture file met
// for the first time is decoded there, so that typing never waits for it), with each picture file
// decoded once. Until the newest text is measured, every picture of it decided, the line says
// "Measuring…": at once for a document just opened, after LATE_MS for a text being typed.
#pragma once

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "convert/budget.h"
#include "convert/program_sizer.h"

namespace orlix::picture {
class PictureDecoder;
}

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
  // A measure not back by then is shown as under way.
  static constexpr int LATE_MS = 150;

  // Pictures are decoded with `decoder`, or the process's shared decoder when it is null;
  // `pictures`, when given, measures them instead (shared with the tag highlighter).
  SizeStatus(QPlainTextEdit& editor, std::string startDir, QStatusBar& bar,
             picture::PictureDecoder* decoder = nullptr,
             convert::MeasuringDecoder* pictures = nullptr);
  ~SizeStatus() override;
  SizeStatus(const SizeStatus&) = delete;
  SizeStatus& operator=(const SizeStatus&) = delete;

  // Hands the text as it is now to the measuring thread; the line follows when it
  // answers.
  void Update();
  // Relative picture paths are looked for below `documentDir` first (empty: untitled).
  void SetDocumentDir(std::string documentDir);
  // The Program options' splitting: the line then says what a split conversion writes.
  void SetSplitting(bool splitting);
  const QLabel& Label() const { return *label_; }
  const convert::ProgramBudgets& Budgets() const { return budgets_; }
  // The program that needs the most free memory (the document's, or its largest part's).
  convert::MemoryBudget Budget() const { return budgets_.Largest(); }
  // True until the line shows the text as it last changed.
  bool Pending() const { return settle_.isActive() || shown_ != asked_; }

 private:
  void Show(const convert::ProgramBudgets& budgets);
  void ShowMeasuring();
  void Measure();  // the measuring thread's loop

  QPlainTextEdit& editor_;
  std::string startDir_;
  std::string documentDir_;
  bool splitting_ = false;
  QLabel* label_;
  QTimer settle_;
  QTimer longest_;
  QTimer late_;
  convert::ProgramBudgets budgets_;
  std::uint64_t asked_ = 0;  // the latest text handed over
  std::uint64_t shown_ = 0;  // the text the line shows

  // Shared with the measuring thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> text_;  // the newest text not yet taken
  std::string textDocumentDir_;      // and the document's folder then
  bool textSplitting_ = false;       // and the splitting
  std::uint64_t textNumber_ = 0;
  bool stopping_ = false;
  std::unique_ptr<convert::ProgramSizer> sizer_;  // used on the measuring thread only
  std::thread thread_;
};

}  // namespace orlix::shell
