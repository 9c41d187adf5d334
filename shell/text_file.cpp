#include "shell/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/file_replacement.h"
#include "shell/widget_text.h"

namespace orlix::shell {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string ErrorText() {
  return std::strerror(errno);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now, reporting whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string& out, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = ErrorText();
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = ErrorText();
      return false;
    }
    if (got == 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

LoadResult LoadTextFile(const std::string& path) {
  LoadResult result;
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.Get() < 0) {
    result.error = ErrorText();
    return result;
  }
  std::string bytes;
  if (!ReadAll(file.Get(), bytes, result.error)) return result;

  convert::DocumentText decoded = convert::DecodeDocument(bytes);
  EditorDocument& document = result.document;
  document.encoding = decoded.encoding;
  document.lineBreaks = decoded.lineBreaks;
  if (decoded.encoding == convert::TextEncoding::Windows1252) {
    document.text = DocumentToWidgetText(decoded.text);
  } else {
    std::string_view utf8 = bytes;
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.starts_with(UTF8_BOM)) utf8.remove_prefix(UTF8_BOM.size());
    document.text = Utf8ToWidgetText(utf8);
  }
  return result;
}

SaveResult SaveFileAtomically(const std::string& path, std::string_view bytes) {
  SaveResult result;
  const std::string target = convert::ResolvedTarget(path);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    result.error = "not a regular file";
    return result;
  }

  std::string temporary;
  FileDescriptor file{convert::CreateTemporaryBeside(target, temporary)};
  if (file.Get() < 0) {
    result.error = ErrorText();
    return result;
  }

  // A new file has the permissions the umask allows, an existing one keeps its own.
  const bool written = WriteAll(file.Get(), bytes) &&
                       (!exists || ::fchmod(file.Get(), existing.st_mode & 07777) == 0) &&
                       ::fsync(file.Get()) == 0;
  if (!written) result.error = ErrorText();
  if (!file.Close() && written) result.error = ErrorText();
  if (result.error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    result.error = ErrorText();
  }
  if (!result.error.empty()) {
    ::unlink(temporary.c_str());
    return result;
  }

  // Make the rename itself durable.
  FileDescriptor folder{::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.Get() >= 0) ::fsync(folder.Get());
  return result;
}

}  // namespace orlix::shell
