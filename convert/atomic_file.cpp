// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

namespace orlix::convert {

namespace {

// Room for the hidden name's dot and unique suffix within a name of NAME_MAX bytes.
constexpr std::size_t TEMPORARY_STEM_LIMIT = 200;
// As many links as the kernel follows in one path.
constexpr int LINK_LIMIT = 40;
// The hidden name's random part: eight lowercase hex digits.
constexpr std::size_t RANDOM_DIGITS = 8;

// Takes a decimal number without sign or leading zero from the end of `text`, after a
// dot, which goes too.
std::optional<unsigned long> TakeLastNumber(std::string_view& text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(dot + 1);
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || digits.empty() || end != digits.data() + digits.size() ||
      (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  text = text.substr(0, dot);
  return value;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The kernel's protected_symlinks rule: in a sticky folder that everybody may write, a
// link is followed only by its owner or when it belongs to the folder's owner.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file that a write to `path` replaces: the end of its chain of links.
FileResult ResolveLinks(const std::string& path, std::string& target) {
  std::string current = path;
  for (int hop = 0; hop <= LINK_LIMIT; ++hop) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      target = std::move(current);
      return FileResult::Success();
    }
    const std::string folder = FolderOf(current);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) return FileResult::FromErrno(errno);
    if (!MayFollow(link, folderInfo)) {
      return FileResult::Failure(FileStatus::UnsafeLink,
                                 "Symbolic link of another user in a shared folder");
    }
    char destination[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), destination, sizeof destination - 1);
    if (length < 0) return FileResult::FromErrno(errno);
    const std::string_view next(destination, static_cast<std::size_t>(length));
    if (next.starts_with('/')) {
      current = next;
    } else {
      current = folder;
      current.append(1, '/').append(next);
    }
  }
  return FileResult::FromErrno(ELOOP);
}

}  // namespace

std::string HiddenNameBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  // Straight from the system: std::random_device first questions the processor about
  // its random instructions, which under a hypervisor cost more than the whole name. The
  // pid and the counter keep names apart without it; a failure leaves it zero.
  unsigned entropy = 0;
  if (::getentropy(&entropy, sizeof entropy) != 0) entropy = 0;
  char suffix[32];
  // Read back by TemporaryOwnerPid.
  std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x", static_cast<int>(::getpid()),
                counter.fetch_add(1), entropy);
  return folder + "." + name.substr(0, TEMPORARY_STEM_LIMIT) + suffix;
}

namespace {

// Gives the unnamed file `fd` the name `path`; fails with EEXIST when it is taken.
bool LinkUnnamed(int fd, const std::string& path) {
  // Without CAP_DAC_READ_SEARCH the kernel refuses AT_EMPTY_PATH (then it is not tried
  // again); the file's entry under /proc does the same for everybody.
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    emptyPathRefused.store(true, std::memory_order_relaxed);
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

std::optional<pid_t> TemporaryOwnerPid(std::string_view name,
                                       std::optional<std::string_view> target) {
  // From the end: the random digits, the counter, the process, then the target's name.
  if (name.size() < RANDOM_DIGITS + 1 || name[name.size() - RANDOM_DIGITS - 1] != '.') {
    return std::nullopt;
  }
  for (const char c : name.substr(name.size() - RANDOM_DIGITS)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  std::string_view rest = name.substr(0, name.size() - RANDOM_DIGITS - 1);
  if (!TakeLastNumber(rest)) return std::nullopt;
  const std::optional<unsigned long> pid = TakeLastNumber(rest);
  if (!pid || *pid == 0 || *pid > INT_MAX || rest.size() < 2 || rest[0] != '.') {
    return std::nullopt;
  }
  if (target && rest.substr(1) != target->substr(0, TEMPORARY_STEM_LIMIT)) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool LeftBehind(const struct stat& info, pid_t pid) {
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || pid == ::getpid()) return false;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const bool older = info.st_mtim.tv_sec < now.tv_sec ||
                     (info.st_mtim.tv_sec == now.tv_sec && info.st_mtim.tv_nsec < now.tv_nsec);
  return older && ::kill(pid, 0) != 0 && errno == ESRCH;
}

namespace {

// Folders whose leftovers this process has just removed, all of them (a run's folder,
// before it writes its parts): the replacements that follow need not look again, which
// for thousands of parts would read the folder thousands of times.
struct SweptFolder {
  std::string path;  // as well as its identity: a folder made anew may get the same inode
  dev_t device = 0;
  ino_t inode = 0;
  std::chrono::steady_clock::time_point when;
};
constexpr std::chrono::seconds SWEEP_LASTS{60};
constexpr std::size_t SWEPT_FOLDERS_KEPT = 8;
std::mutex sweptMutex;
std::vector<SweptFolder> sweptFolders;

bool SweptLately(const std::string& path, int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  const std::lock_guard lock(sweptMutex);
  const auto now = std::chrono::steady_clock::now();
  return std::any_of(sweptFolders.begin(), sweptFolders.end(), [&](const SweptFolder& swept) {
    return swept.path == path && swept.device == info.st_dev && swept.inode == info.st_ino &&
           now - swept.when < SWEEP_LASTS;
  });
}

}  // namespace

void NoteFolderSwept(const std::string& path, int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return;
  const std::lock_guard lock(sweptMutex);
  std::erase_if(sweptFolders, [&](const SweptFolder& swept) { return swept.path == path; });
  if (sweptFolders.size() >= SWEPT_FOLDERS_KEPT) sweptFolders.erase(sweptFolders.begin());
  sweptFolders.push_back({path, info.st_dev, info.st_ino, std::chrono::steady_clock::now()});
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folderPath = FolderOf(path);
  const os::UniqueFd folder{::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!folder || SweptLately(folderPath, folder.Get())) return;
  DIR* const listing = ::fdopendir(::dup(folder.Get()));
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  bool setPending = false;
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view entryName = entry->d_name;
    // The staged files of an interrupted set are its to finish.
    if (entryName.starts_with(SET_JOURNAL_PREFIX)) setPending = true;
    const std::optional<pid_t> pid = TemporaryOwnerPid(entryName, name);
    struct stat info {};
    if (pid && ::fstatat(folder.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        LeftBehind(info, *pid)) {
      stale.emplace_back(entryName);
    }
  }
  ::closedir(listing);
  if (setPending) return;
  for (const std::string& file : stale) ::unlinkat(folder.Get(), file.c_str(), 0);
}

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

AtomicFile::AtomicFile(const std::string& path, const AtomicFileOptions& options)
    : options_(options) {
  result_ = Start(path);
  if (!result_) Discard();
}

AtomicFile::~AtomicFile() {
  Discard();
}

FileResult AtomicFile::Start(const std::string& path) {
  if (path.empty()) return FileResult::FromErrno(ENOENT);
  if (FileResult resolved = ResolveLinks(path, target_); !resolved) return resolved;
  RemoveStaleTemporaries(target_);

  struct stat existing {};
  targetExists_ = ::stat(target_.c_str(), &existing) == 0;
  if (targetExists_) {
    // Only a regular file is replaced.
    if (S_ISDIR(existing.st_mode)) return FileResult::FromErrno(EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      return FileResult::Failure(FileStatus::NotRegularFile, "Not a regular file");
    }
    if (options_.keep && *options_.keep == FileIdentity{existing.st_dev, existing.st_ino}) {
      return FileResult::Failure(FileStatus::SameAsDocument, "It is the document being converted");
    }
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      return FileResult::Failure(FileStatus::ReadOnly, "Read-only file");
    }
  }

  if (options_.temporary == TemporaryKind::Unnamed) {
    // The kernel applies the umask to mode 0666, as for a named file.
    fd_.Reset(::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    unnamed_ = static_cast<bool>(fd_);
  }
  for (int attempt = 0; !fd_ && attempt < 100; ++attempt) {
    std::string candidate = HiddenNameBeside(target_);
    fd_.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd_) {
      hiddenPath_ = std::move(candidate);
    } else if (errno != EEXIST) {
      return FileResult::FromErrno(errno);
    }
  }
  if (!fd_) return FileResult::FromErrno(EEXIST);
  if (targetExists_ && ::fchmod(fd_.Get(), existing.st_mode & 07777) != 0) {
    return FileResult::FromErrno(errno);
  }
  return FileResult::Success();
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes) {
  if (!result_ || done_) return false;
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_.Get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      result_ = FileResult::FromErrno(errno);
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  return Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// A new target takes the file's name at once; an existing one is replaced by a rename
// from a hidden name, which the file has only for that moment.
FileResult AtomicFile::NameUnnamed() {
  if (!targetExists_) {
    if (LinkUnnamed(fd_.Get(), target_)) {
      if (fd_.Close()) return FileResult::Success();
      FileResult failed = FileResult::FromErrno(errno);
      ::unlink(target_.c_str());
      return failed;
    }
    // Someone made the target meanwhile: replace it like an existing one.
    if (errno != EEXIST) return FileResult::FromErrno(errno);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = HiddenNameBeside(target_);
    if (LinkUnnamed(fd_.Get(), candidate)) {
      hiddenPath_ = std::move(candidate);
      return RenameHidden();
    }
    if (errno != EEXIST) return FileResult::FromErrno(errno);
  }
  return FileResult::FromErrno(EEXIST);
}

FileResult AtomicFile::RenameHidden() {
  if (!fd_.Close() || ::rename(hiddenPath_.c_str(), target_.c_str()) != 0) {
    return FileResult::FromErrno(errno);
  }
  hiddenPath_.clear();
  return FileResult::Success();
}

FileResult AtomicFile::Commit() {
  if (!result_ || done_) return result_ ? FileResult::FromErrno(EBADF) : result_;
  FileResult committed = FileResult::Success();
  if (options_.durable && ::fsync(fd_.Get()) != 0) committed = FileResult::FromErrno(errno);
  if (committed) committed = unnamed_ ? NameUnnamed() : RenameHidden();
  if (!committed) {
    result_ = committed;
    Discard();
    return committed;
  }
  done_ = true;
  if (options_.durable) {
    // Makes the new name itself durable.
    const os::UniqueFd folder{
        ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder) ::fsync(folder.Get());
  }
  return committed;
}

FileResult AtomicFile::Stage(std::string& staged) {
  if (!result_ || done_) return result_ ? FileResult::FromErrno(EBADF) : result_;
  FileResult done = FileResult::Success();
  // A set's files reach the disk together, in one sync of their file system
  // (CommitFileSet); a durable file on its own.
  if (options_.durable && ::fsync(fd_.Get()) != 0) done = FileResult::FromErrno(errno);
  for (int attempt = 0; done && unnamed_ && hiddenPath_.empty(); ++attempt) {
    std::string candidate = HiddenNameBeside(target_);
    if (LinkUnnamed(fd_.Get(), candidate)) {
      hiddenPath_ = std::move(candidate);
    } else if (errno != EEXIST || attempt == 100) {
      done = FileResult::FromErrno(errno);
    }
  }
  if (done && !fd_.Close()) done = FileResult::FromErrno(errno);
  if (!done) {
    result_ = done;
    Discard();
    return done;
  }
  staged = std::move(hiddenPath_);
  hiddenPath_.clear();
  done_ = true;
  return done;
}

void AtomicFile::Discard() {
  if (done_) return;
  done_ = true;
  fd_.Reset();
  if (!hiddenPath_.empty()) {
    ::unlink(hiddenPath_.c_str());
    hiddenPath_.clear();
  }
}

FileResult ReplaceFile(const std::string& path, std::string_view bytes,
                       const AtomicFileOptions& options) {
  AtomicFile file(path, options);
  if (!file || !file.Write(bytes)) return file.Result();
  return file.Commit();
}

}  // namespace orlix::convert
