// The conversion dialog (107): a tool window at the top-left of the screen, owned by
// nobody and without a close box, holding the log panel, the progress bar and a Close
// button that hides it (during a run, after asking whether to stop it). It runs one
// conversion on a worker thread; the log and the progress reach it on the
// user-interface thread, in the order the worker issued them.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "convert/run.h"
#include "shell/conversion_worker.h"
#include "shell/progress_bar.h"
#include "shell/queued_sink.h"

class QProgressBar;
class QPushButton;

namespace orlix::shell {

class LogView;
class QtProgressControl;

class ConversionDialog final : public QWidget {
  Q_OBJECT

 public:
  // Asks the user whether to stop the running conversion; true for yes.
  using StopQuestion = std::function<bool()>;

  // Without a question, the dialog asks with its own box.
  explicit ConversionDialog(StopQuestion askStop = nullptr);
  ~ConversionDialog() override;

  // Binds the bar and starts the run. False when the worker could not start; the
  // dialog then stays with an empty log and the bar at 0.
  bool Start(convert::ConversionRequest request, std::optional<std::int32_t> split = std::nullopt);
  // Waits for the run to end (at once when it has).
  void Wait();
  bool Running() const { return running_; }
  // During a run, asks whether to stop it and, on yes, asks the run to stop (it then
  // ends within a moment, logging the cancel). True when no run is going or the user
  // chose to stop it.
  bool ConfirmStop();
  bool StopRequested() const { return cancel_.load(); }

  // The whole log as the run wrote it (UTF-8, CR LF), as far as it reached the dialog.
  const std::string& LogText() const;
  int Position() const;
  LogView& LogPanel() const { return *logPanel_; }
  ProgressBar& Progress() { return progressBar_; }

 signals:
  // From the worker: reports are waiting to be taken.
  void ReportsWaiting();
  // The run has ended and every report has been shown.
  void Finished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void TakeReports();
  void Refresh();
  void CloseButton();

  LogView* logPanel_;
  QProgressBar* bar_;
  QPushButton* close_;
  std::unique_ptr<QtProgressControl> control_;
  ProgressBar progressBar_;
  StopQuestion askStop_;
  bool running_ = false;
  // Read by the run between pieces of text and between pictures.
  std::atomic<bool> cancel_{false};
  // Reports are taken as soon as they come: the bar moves at once, the log is split
  // into lines while the run goes on and the panel shows it at most every
  // REFRESH_INTERVAL_MS, the end at once.
  QTimer refreshTimer_;
  QElapsedTimer sinceRefresh_;
  QueuedSink sink_;
  ConversionWorker worker_;  // last: its thread ends before the rest goes
};

}  // namespace orlix::shell
