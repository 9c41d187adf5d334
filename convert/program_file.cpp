#include "convert/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "convert/file_replacement.h"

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

  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return nullptr;
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  return std::make_unique<AtomicFile>(fd, std::move(temporary), path);
}

}  // namespace orlix::convert
