// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace orlix::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orlix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string HexDiff(const Bytes& expected, const Bytes& actual) {
  std::ostringstream out;
  out << "expected " << expected.size() << " bytes, got " << actual.size() << "\n";
  const std::size_t size = std::max(expected.size(), actual.size());
  int shown = 0;
  for (std::size_t row = 0; row < size && shown < 12; row += 16) {
    bool differs = false;
    for (std::size_t i = row; i < row + 16 && i < size; ++i) {
      differs |= i >= expected.size() || i >= actual.size() || expected[i] != actual[i];
    }
    if (!differs) continue;
    ++shown;
    char line[32];
    for (const auto* bytes : {&expected, &actual}) {
      std::snprintf(line, sizeof line, "%06zx %c ", row, bytes == &expected ? '-' : '+');
      out << line;
      for (std::size_t i = row; i < row + 16; ++i) {
        if (i < bytes->size()) {
          std::snprintf(line, sizeof line, "%02x ", (*bytes)[i]);
          out << line;
        } else {
          out << "   ";
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(log.substr(start));
      return lines;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
}

bool HoldsForAnOrdinaryUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    constexpr uid_t NOBODY = 65534;
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int OpenFilesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string prefix = fs::weakly_canonical(folder).string() + "/";
  int count = 0;
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.string().starts_with(prefix)) ++count;
  }
  return count;
}

}  // namespace orlix::testing
