// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests: temporary folders, a recording sink, byte files, hex diffs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/sink.h"

namespace orlix::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Keeps every log piece and progress position, in order.
class RecordingSink final : public convert::ConversionSink {
 public:
  void LogAppend(std::string_view piece) override {
    pieces.emplace_back(piece);
    log.append(piece);
  }
  void SetPos(int position) override { positions.push_back(position); }

  std::vector<std::string> pieces;
  std::string log;
  std::vector<int> positions;
};

Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
Bytes ToBytes(std::string_view text);

// `a` followed by `b`. Bytes live in std, so callers outside this namespace need a
// using-declaration.
Bytes operator+(Bytes a, const Bytes& b);

// `arg` in single quotes for the shell.
std::string Quote(const std::string& arg);

// Both byte strings as a readable hex diff, for failure messages.
std::string HexDiff(const Bytes& expected, const Bytes& actual);

// The log split at CR LF.
std::vector<std::string> LogLines(const std::string& log);

// Runs `check` as an ordinary user: in this process, or, when the tests run as root (who
// writes anywhere), in a child process that has become the user "nobody". True when
// `check` returned true.
bool HoldsForAnOrdinaryUser(const std::function<bool()>& check);

// How many descriptors of this process name files in `folder` (or below it): the files
// a test's code has opened there and not yet closed.
int OpenFilesIn(const std::string& folder);

}  // namespace orlix::testing

// Compares byte strings, printing a hex diff when they differ.
#define EXPECT_BYTES_EQ(expected, actual) \
  EXPECT_TRUE((expected) == (actual)) << ::orlix::testing::HexDiff((expected), (actual))
