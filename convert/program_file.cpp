#include "convert/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

namespace orlix::convert {

namespace {

class AtomicFile final : public ProgramFile {
 public:
  AtomicFile(int fd, std::string temporaryPath, std::string targetPath)
      : fd_(fd), temporaryPath_(std::move(temporaryPath)), targetPath_(std::move(targetPath)) {}
  ~AtomicFile() override { Discard(); }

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
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      ::unlink(temporaryPath_.c_str());
      return false;
    }
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
      ::unlink(temporaryPath_.c_str());
      return false;
    }
    committed_ = true;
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
  bool committed_ = false;
};

// Creates a new file with a unique name from `stem`; the kernel applies the umask.
int CreateUnique(const std::string& stem, std::string& created) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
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
  return -1;
}

// The file that the program replaces: the target of a symbolic link, else the path itself.
std::string ResolvedTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// Room for the temporary name's prefix and suffix within a file name of NAME_MAX bytes.
constexpr std::size_t TEMPORARY_STEM_LIMIT = 200;

}  // namespace

std::unique_ptr<ProgramFile> AtomicFileOpener::Create(const std::string& programPath) {
  if (programPath.empty()) return nullptr;
  const std::string path = ResolvedTarget(programPath);
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  // Only a regular file (or nothing) can be replaced by the program file, and only one
  // that may be written: renaming over it would get round its protection.
  if (exists && !S_ISREG(existing.st_mode)) return nullptr;
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary;
  const int fd = CreateUnique(folder + "." + name.substr(0, TEMPORARY_STEM_LIMIT), temporary);
  if (fd < 0) return nullptr;
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  return std::make_unique<AtomicFile>(fd, std::move(temporary), path);
}

}  // namespace orlix::convert
