#include "convert/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <utility>

namespace orlix::convert {

namespace {

// Room for the hidden name's dot and unique suffix within a name of NAME_MAX bytes.
constexpr std::size_t TEMPORARY_STEM_LIMIT = 200;

// The file that a write to `path` replaces: the target of a symbolic link, else the path.
std::string ResolvedTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new, empty file with a unique hidden name in the folder of `target`, whatever the
// length of the target's name; the kernel applies the umask to mode 0666.
int CreateTemporaryBeside(const std::string& target, std::string& created) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string stem = folder + "." + name.substr(0, TEMPORARY_STEM_LIMIT);

  static std::atomic<unsigned> counter{0};
  // Opening the entropy source costs more than the rest of the name: once a thread.
  thread_local std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x", static_cast<int>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(entropy()));
    std::string candidate = stem + suffix;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

class ReplacementFile final : public ProgramFile {
 public:
  ReplacementFile(int fd, std::string temporaryPath, std::string targetPath, bool durable)
      : fd_(fd),
        temporaryPath_(std::move(temporaryPath)),
        targetPath_(std::move(targetPath)),
        durable_(durable) {}
  ~ReplacementFile() override { Discard(); }

  bool Write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return false;
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t done = ::write(fd_, data, left);
      if (done < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += done;
      left -= static_cast<std::size_t>(done);
    }
    return true;
  }

  bool Commit() override {
    if (fd_ < 0) return false;
    const int fd = std::exchange(fd_, -1);
    const bool synced = !durable_ || ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced || ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
      const int error = errno;
      ::unlink(temporaryPath_.c_str());
      errno = error;
      return false;
    }
    committed_ = true;
    if (durable_) {
      // Makes the rename itself durable.
      const int folder = ::open(FolderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
    }
    return true;
  }

  void Discard() override {
    if (committed_) return;
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
      ::unlink(temporaryPath_.c_str());
      temporaryPath_.clear();
    }
  }

 private:
  int fd_;
  std::string temporaryPath_;
  std::string targetPath_;
  bool durable_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<ProgramFile> StartReplacement(const std::string& path, ReplacementOptions options) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string target = ResolvedTarget(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Only a regular file (or nothing) is replaced.
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return nullptr;
  }

  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<ReplacementFile>(fd, std::move(temporary), target, options.durable);
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) return nullptr;
  return file;
}

}  // namespace orlix::convert
