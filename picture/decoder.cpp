// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "os/unique_fd.h"
#include "picture/cpu_count.h"
#include "picture/header_size.h"
#include "picture/helper/protocol.h"
#include "picture/sizes.h"

extern char** environ;

namespace orlix::picture {

namespace {

namespace helper = picture::helper;

// SDL_GetRGB for the pictures' formats, whose channels are 8 bits: a palette, or masks.
void GetRgbOfBytes(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b) {
  if (const SDL_Palette* palette = format->palette) {
    if (pixel < static_cast<Uint32>(palette->ncolors)) {
      *r = palette->colors[pixel].r;
      *g = palette->colors[pixel].g;
      *b = palette->colors[pixel].b;
    } else {
      *r = *g = *b = 0;
    }
    return;
  }
  *r = static_cast<Uint8>((pixel & format->Rmask) >> format->Rshift);
  *g = static_cast<Uint8>((pixel & format->Gmask) >> format->Gshift);
  *b = static_cast<Uint8>((pixel & format->Bmask) >> format->Bshift);
}

// A picture handed back by the helper; its surface's userdata leads the deleter here.
struct SharedPicture {
  SDL_Surface surface{};
  SDL_PixelFormat format{};
  SDL_Palette palette{};
  SDL_Color colours[helper::PALETTE_CAPACITY] = {};
  void* mapping = nullptr;  // the pixel memory, or null for pixels held in `copy`
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t[]> copy;
};
void FreeSharedPicture(SDL_Surface* surface) {
  auto* picture = static_cast<SharedPicture*>(surface->userdata);
  if (picture->mapping != nullptr) munmap(picture->mapping, picture->length);
  delete picture;
}

// An 8-bit channel mask: eight contiguous bits (or none, for alpha).
bool ByteMask(Uint32 mask, Uint8& shift) {
  if (mask == 0) return false;
  shift = static_cast<Uint8>(__builtin_ctz(mask));
  return mask >> shift == 0xFF;
}

// The format a reply describes, checked: nothing in it is taken on trust.
bool SetFormat(const helper::Reply& reply, SharedPicture& picture) {
  SDL_PixelFormat& format = picture.format;
  format.format = reply.format;
  format.BytesPerPixel = static_cast<Uint8>(reply.bytesPerPixel);
  format.refcount = 1;
  if (reply.bytesPerPixel == 1) {
    if (reply.paletteSize < 1 || reply.paletteSize > helper::PALETTE_CAPACITY) return false;
    format.BitsPerPixel = 8;
    for (std::uint32_t i = 0; i < reply.paletteSize; ++i) {
      picture.colours[i] = {reply.palette[i][0], reply.palette[i][1], reply.palette[i][2],
                            reply.palette[i][3]};
    }
    picture.palette.ncolors = static_cast<int>(reply.paletteSize);
    picture.palette.colors = picture.colours;
    picture.palette.refcount = 1;
    format.palette = &picture.palette;
    return true;
  }
  if (reply.bytesPerPixel != 3 && reply.bytesPerPixel != 4) return false;
  format.BitsPerPixel = static_cast<Uint8>(reply.bytesPerPixel * 8);
  format.Rmask = reply.masks[0];
  format.Gmask = reply.masks[1];
  format.Bmask = reply.masks[2];
  format.Amask = reply.masks[3];
  const Uint32 all = reply.bytesPerPixel == 3 ? 0xFFFFFF : 0xFFFFFFFF;
  if (((format.Rmask | format.Gmask | format.Bmask | format.Amask) & ~all) != 0) return false;
  return ByteMask(format.Rmask, format.Rshift) && ByteMask(format.Gmask, format.Gshift) &&
         ByteMask(format.Bmask, format.Bshift) &&
         (format.Amask == 0 || ByteMask(format.Amask, format.Ashift));
}

LoadResult Failure(LoadFailure failure, std::string detail = {}) {
  return {Picture(), failure, std::move(detail), {}};
}

// Memory for one picture's pixels: sparse until the helper writes it, and sealed so that
// the helper can't shrink it under this process's mapping.
os::UniqueFd MakePixelMemory() {
  os::UniqueFd memory(memfd_create("orlix-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory) return {};
  if (ftruncate(memory.Get(), helper::PIXEL_MEMORY_BYTES) != 0 ||
      fcntl(memory.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    return {};
  }
  return memory;
}

using Clock = std::chrono::steady_clock;
constexpr std::chrono::microseconds SPIN_BEFORE_SLEEP{200};

// The pictures a conversion expects to ask for are opened and sent ahead, so that the
// helper decodes them while the conversion goes on, and on one processor the two switch
// once for a batch rather than twice a picture. At most WINDOW files are open for them
// (and in the socket) at once; the next batch goes once REFILL_AT or fewer are left in
// the helper.
constexpr std::size_t WINDOW = 16;
constexpr std::size_t REFILL_AT = WINDOW / 2;
// Expectations kept, whether opened yet or not.
constexpr std::size_t MAX_EXPECTED = 4 * WINDOW;

// A helper that a finished session left ready, for the next session with the same
// program and limits: the editor converts again and again, and each start of a helper
// costs milliseconds. One at most; never freed, it ends with the process.
struct IdleHelper {
  std::string key;
  pid_t pid = -1;
  os::UniqueFd socket;
  std::uint64_t cpuMicroseconds = 0;  // as its last reply said
};
std::mutex idleMutex;
IdleHelper* idleHelper = nullptr;

std::string HelperKey(const DecoderOptions& options) {
  return options.helperPath + '\n' + std::to_string(options.limits.cpuSeconds) + '\n' +
         std::to_string(options.limits.addressSpaceBytes) + '\n' +
         std::to_string(options.limits.timeoutMilliseconds);
}

FileStamp StampOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// A picture file opened for decoding: stat first, so that only a regular file is opened
// (opening a FIFO or a device has effects of its own: a FIFO's writer gets SIGPIPE), and
// a dangling link is a file not found; then its header, when `header` is set. (The
// helper checks the header again, with the same outcome: a file sent ahead of its call
// is left to that check, sparing a read.)
struct OpenedFile {
  os::UniqueFd fd;
  struct stat info {};
  LoadResult failure;  // when fd is not set
};
OpenedFile OpenPictureFile(const std::string& path, bool checkHeader = true) {
  OpenedFile opened;
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    opened.failure = errno == ENOENT || errno == ENOTDIR || !PathExists(path)
                         ? Failure(LoadFailure::NotFound)
                         : Failure(LoadFailure::NotReadable, std::strerror(errno));
    return opened;
  }
  if (!S_ISREG(named.st_mode)) {
    opened.failure = Failure(LoadFailure::NotRegularFile);
    return opened;
  }
  // Non-blocking all the same, should the path have become a FIFO meanwhile.
  os::UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    opened.failure = errno == ENOENT ? Failure(LoadFailure::NotFound)
                                     : Failure(LoadFailure::NotReadable, std::strerror(errno));
    return opened;
  }
  if (fstat(file.Get(), &opened.info) != 0 || !S_ISREG(opened.info.st_mode)) {
    opened.failure = Failure(LoadFailure::NotRegularFile);
    return opened;
  }
  if (checkHeader) {
    const PictureHeader header = ReadPictureHeader(file.Get());
    if (header.type == PictureType::Unknown) {
      opened.failure = Failure(LoadFailure::Unsupported);
      return opened;
    }
    if (!header.Admissible()) {
      opened.failure = Failure(LoadFailure::TooLarge);
      return opened;
    }
  }
  opened.fd = std::move(file);
  return opened;
}

class HelperDecoder final : public PictureDecoder {
 public:
  explicit HelperDecoder(DecoderOptions options) : options_(std::move(options)) {
    if (options_.helperPath.empty()) options_.helperPath = HelperPath();
  }
  ~HelperDecoder() override {
    const std::lock_guard lock(mutex_);
    DropExpected();
    Park();
  }
  HelperDecoder(const HelperDecoder&) = delete;
  HelperDecoder& operator=(const HelperDecoder&) = delete;

  LoadResult Load(const std::string& path) override { return Open(path, nullptr); }
  LoadResult LoadSampled(const std::string& path, const SampleRequest& request) override;
  void Expect(const std::string& path, const SampleRequest& request) override {
    const std::lock_guard lock(mutex_);
    if (expected_.size() >= MAX_EXPECTED) return;
    Expected& entry = expected_.emplace_back();
    entry.path = path;
    entry.request = request;
  }
  void ForgetExpected() override {
    const std::lock_guard lock(mutex_);
    DropExpected();
  }
  GetRgbFunction GetRgb() override { return &GetRgbOfBytes; }
  void Abort() override {
    const std::lock_guard lock(busyMutex_);
    if (busyPid_ > 0 && kill(busyPid_, SIGKILL) == 0) aborted_ = true;
  }

 private:
  enum class Exchange { Answered, HelperLost, TimedOut };

  // A picture expected by a conversion. They are sent in the order of the list, so the
  // Sent ones come first (after Done ones), and the first Sent one is the helper's.
  struct Expected {
    enum class State { Waiting, Opened, Sent, Done };
    std::string path;
    SampleRequest request;
    State state = State::Waiting;
    bool dropped = false;  // passed over: its reply is read and thrown away
    os::UniqueFd file;     // Opened and Sent, for sending it again to another helper
    struct stat opened {};
    Clock::time_point sentAt;
    LoadResult result;  // Done
  };
  using ExpectedList = std::list<Expected>;

  // Checks and opens the file, then decodes it; sampled when `request` is given.
  LoadResult Open(const std::string& path, const SampleRequest* request);
  LoadResult Decode(int fd, const SampleRequest* request);
  // The picture or samples a reply brings; `broken` is set when the reply breaks the
  // protocol (the helper is stopped then).
  LoadResult Answer(const helper::Reply& reply, std::size_t inlineBytes,
                    const SampleRequest* request, bool& broken);
  // The rows of a Sampled reply, checked against the size the request gives them.
  LoadResult TakeSamples(const helper::Reply& reply, std::size_t inlineBytes,
                         const SampleRequest& request, bool& broken);
  // A helper that ended before it said it was ready can't start here: none will.
  LoadResult StartFailed() {
    startError_ = options_.helperPath + " could not start";
    return Failure(LoadFailure::LibraryMissing, startError_);
  }
  bool Start();
  // Ends the helper. The pictures sent to it ahead and not answered are sent again to
  // the next one.
  void Stop();
  // Leaves a ready helper for the next session, or stops it.
  void Park();
  // A helper with a picture's CPU time left, started if need be; false when none can be.
  bool EnsureHelper();
  bool SendRequest(int pictureFd, int pixelFd, const SampleRequest* request);
  // Sends the expected pictures in `batch` in one call; how many went.
  std::size_t SendExpected(const std::vector<Expected*>& batch);
  // Whether the helper has the CPU time of a whole picture left, as its last reply said:
  // it can change no limit of its own, so one that has used its spare second is replaced.
  bool HasCpuForAPicture() const {
    return cpuMicroseconds_ < std::uint64_t{1'000'000} * helper::CPU_SECONDS_SPARE;
  }
  // Waits for the reply; the pixels of an Inline one stay in received_.
  Exchange Await(helper::Reply& reply, std::size_t& inlineBytes, Clock::time_point deadline);

  std::size_t SentCount() const;
  // Opens the next expected pictures and sends them, while fewer than REFILL_AT are in
  // the helper (or, `now`, whatever their number), up to WINDOW. False when Abort ended
  // the helper meanwhile (everything expected is dropped then).
  bool SendAhead(bool now);
  // Reads the reply to the first expected picture sent. False as SendAhead.
  bool ReceiveAhead();
  // Reads the replies to everything sent ahead, for a request of another kind to follow
  // them. False as SendAhead.
  bool ReceiveAllAhead();
  // Drops every expectation; a helper still decoding for them is stopped.
  void DropExpected();
  // Marks the expectations not yet sent as failed with `failure`.
  void FailUnsent(const LoadResult& failure);

  // The helper while it decodes, for Abort; cleared before it is reaped, so that Abort
  // never signals a process that has taken its number since.
  // Returns whether Abort ended the helper meanwhile.
  bool SetBusy(pid_t pid) {
    const std::lock_guard lock(busyMutex_);
    busyPid_ = pid;
    return std::exchange(aborted_, false);
  }

  DecoderOptions options_;
  std::mutex mutex_;
  std::mutex busyMutex_;
  pid_t busyPid_ = -1;
  bool aborted_ = false;
  pid_t pid_ = -1;
  os::UniqueFd socket_;
  bool ready_ = false;                 // the helper said it runs with its limits
  bool spin_ = false;                  // look for replies before sleeping: more than one processor
                                       // when the helper started
  std::uint64_t cpuMicroseconds_ = 0;  // the helper's CPU time, as its last reply said
  Clock::time_point lastReply_;        // when the last reply was read
  std::string startError_;             // set when a helper could not start: none will
  os::UniqueFd spare_;                 // pixel memory for the next picture
  std::vector<std::uint8_t> received_ =
      std::vector<std::uint8_t>(sizeof(helper::Reply) + helper::INLINE_PIXEL_BYTES);
  ExpectedList expected_;
};

bool HelperDecoder::Start() {
  spin_ = UsableCpuCount() > 1;
  {
    const std::lock_guard lock(idleMutex);
    if (idleHelper != nullptr && idleHelper->key == HelperKey(options_)) {
      pid_ = idleHelper->pid;
      socket_ = std::move(idleHelper->socket);
      cpuMicroseconds_ = idleHelper->cpuMicroseconds;
      ready_ = true;
      delete idleHelper;
      idleHelper = nullptr;
      return true;
    }
  }
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    startError_ = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  os::UniqueFd mine(ends[0]);
  // Above the descriptors the helper's standard streams and socket will take.
  os::UniqueFd theirs(fcntl(ends[1], F_DUPFD_CLOEXEC, helper::SOCKET_FD + 1));
  close(ends[1]);
  if (!theirs) {
    startError_ = std::string("fcntl: ") + std::strerror(errno);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Libraries' warnings (libpng's, say) go nowhere: nothing the helper says reaches the
  // user's terminal or log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), helper::SOCKET_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, helper::SOCKET_FD + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string cpu = std::to_string(options_.limits.cpuSeconds);
  const std::string memory = std::to_string(options_.limits.addressSpaceBytes);
  char* arguments[] = {options_.helperPath.data(), const_cast<char*>(cpu.c_str()),
                       const_cast<char*>(memory.c_str()), nullptr};
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, options_.helperPath.c_str(), &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    startError_ = error == ENOENT
                      ? "The picture decoder " + options_.helperPath + " is missing: reinstall"
                      : options_.helperPath + ": " + std::strerror(error);
    return false;
  }
  pid_ = pid;
  socket_ = std::move(mine);
  ready_ = false;
  cpuMicroseconds_ = 0;
  return true;
}

void HelperDecoder::Park() {
  if (pid_ > 0 && ready_ && SentCount() == 0) {
    const std::lock_guard lock(idleMutex);
    if (idleHelper == nullptr) {
      idleHelper = new IdleHelper{HelperKey(options_), pid_, std::move(socket_), cpuMicroseconds_};
      pid_ = -1;
      ready_ = false;
      return;
    }
  }
  Stop();
}

void HelperDecoder::Stop() {
  socket_.Reset();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  ready_ = false;
  for (auto entry = expected_.begin(); entry != expected_.end();) {
    if (entry->state != Expected::State::Sent) {
      ++entry;
    } else if (entry->dropped) {
      entry = expected_.erase(entry);
    } else {
      entry->state = Expected::State::Opened;
      ++entry;
    }
  }
}

bool HelperDecoder::EnsureHelper() {
  if (!startError_.empty()) return false;
  if (pid_ > 0 && ready_ && !HasCpuForAPicture()) Stop();
  if (pid_ < 0 && !Start()) return false;
  // A helper an earlier session parked may have used its spare second there.
  if (ready_ && !HasCpuForAPicture()) {
    Stop();
    if (!Start()) return false;
  }
  return true;
}

bool HelperDecoder::SendRequest(int pictureFd, int pixelFd, const SampleRequest* wanted) {
  helper::Request request;
  if (wanted != nullptr) {
    request.want = helper::Want::Samples;
    request.percent = wanted->percent;
    request.contrast = wanted->contrast;
    request.method = static_cast<std::uint32_t>(wanted->method);
  }
  const int count = helper::DescriptorsOf(request.want);
  iovec part{&request, sizeof request};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * helper::REQUEST_DESCRIPTORS)] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(count));
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(count));
  const int fds[helper::REQUEST_DESCRIPTORS] = {pictureFd, pixelFd};
  std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<std::size_t>(count));
  ssize_t sent = 0;
  do {
    sent = sendmsg(socket_.Get(), &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof request);
}

std::size_t HelperDecoder::SendExpected(const std::vector<Expected*>& batch) {
  constexpr std::size_t CONTROL = CMSG_SPACE(sizeof(int));
  std::vector<helper::Request> requests(batch.size());
  std::vector<iovec> parts(batch.size());
  std::vector<mmsghdr> messages(batch.size());
  std::vector<std::array<char, CONTROL>> controls(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    helper::Request& request = requests[i];
    request.want = helper::Want::Samples;
    request.percent = batch[i]->request.percent;
    request.contrast = batch[i]->request.contrast;
    request.method = static_cast<std::uint32_t>(batch[i]->request.method);
    parts[i] = {&request, sizeof request};
    msghdr& message = messages[i].msg_hdr;
    message.msg_iov = &parts[i];
    message.msg_iovlen = 1;
    // (An array of chars: aligned for cmsghdr by the vector's allocation and CONTROL.)
    controls[i].fill(0);
    message.msg_control = controls[i].data();
    message.msg_controllen = CONTROL;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = batch[i]->file.Get();
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  std::size_t done = 0;
  while (done < batch.size()) {
    const int sent = sendmmsg(socket_.Get(), messages.data() + done,
                              static_cast<unsigned>(batch.size() - done), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    for (int i = 0; i < sent; ++i) {
      if (messages[done + static_cast<std::size_t>(i)].msg_len != sizeof(helper::Request)) {
        return done + static_cast<std::size_t>(i);
      }
    }
    done += static_cast<std::size_t>(sent);
  }
  return done;
}

HelperDecoder::Exchange HelperDecoder::Await(helper::Reply& reply, std::size_t& inlineBytes,
                                             Clock::time_point deadline) {
  // With MSG_TRUNC a message longer than any reply shows its real length: refused.
  const auto receive = [this] {
    return recv(socket_.Get(), received_.data(), received_.size(), MSG_TRUNC | MSG_DONTWAIT);
  };
  const auto empty = [](ssize_t got) {
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  };
  bool reset = false;
  for (;;) {
    // A reply already there is taken, however late: a picture sent ahead may have been
    // answered long before its call came.
    ssize_t got = receive();
    // A small picture is decoded in microseconds: look for its reply for a short while
    // before sleeping, which spares both processes a wake-up. On one processor the
    // helper can't answer while this process looks, so it sleeps at once; on more, each
    // look yields, so that a helper queued behind this process (on a busy machine) runs.
    if (empty(got) && spin_) {
      const Clock::time_point spinUntil = Clock::now() + SPIN_BEFORE_SLEEP;
      while (empty(got) && Clock::now() < spinUntil) {
        sched_yield();
        got = receive();
      }
    }
    if (empty(got)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Exchange::TimedOut;
      pollfd ready{socket_.Get(), POLLIN, 0};
      const int waited =
          poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
      if (waited < 0 && errno != EINTR) return Exchange::HelperLost;
      // A reply, the helper gone (the receive tells which), or the time checked again.
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // A helper that ended with requests it had not read yet resets the socket: said once,
    // before the replies it sent are read, which are still there.
    if (got < 0 && errno == ECONNRESET && !reset) {
      reset = true;
      continue;
    }
    if (got < static_cast<ssize_t>(sizeof reply) || got > static_cast<ssize_t>(received_.size())) {
      return Exchange::HelperLost;
    }
    std::memcpy(&reply, received_.data(), sizeof reply);
    inlineBytes = static_cast<std::size_t>(got) - sizeof reply;
    reply.detail[helper::DETAIL_CAPACITY - 1] = '\0';
    cpuMicroseconds_ = reply.cpuMicroseconds;
    if (reply.status == helper::Status::Ready) {
      ready_ = true;
      continue;
    }
    return ready_ ? Exchange::Answered : Exchange::HelperLost;
  }
}

LoadResult HelperDecoder::Open(const std::string& path, const SampleRequest* request) {
  OpenedFile file = OpenPictureFile(path);
  if (!file.fd) return std::move(file.failure);
  const std::lock_guard lock(mutex_);
  return Decode(file.fd.Get(), request);
}

std::size_t HelperDecoder::SentCount() const {
  return static_cast<std::size_t>(std::count_if(expected_.begin(), expected_.end(), [](auto& e) {
    return e.state == Expected::State::Sent;
  }));
}

void HelperDecoder::FailUnsent(const LoadResult& failure) {
  for (Expected& entry : expected_) {
    if (entry.state != Expected::State::Waiting && entry.state != Expected::State::Opened) continue;
    entry.state = Expected::State::Done;
    entry.file.Reset();
    entry.result = Failure(failure.failure, failure.detail);
  }
}

void HelperDecoder::DropExpected() {
  const bool decoding = SentCount() > 0;
  expected_.clear();
  if (decoding) Stop();
}

bool HelperDecoder::SendAhead(bool now) {
  if (!now && SentCount() > REFILL_AT) return true;
  // A helper that ended while idle (killed from outside, say) is replaced once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!EnsureHelper()) {
      FailUnsent(Failure(LoadFailure::LibraryMissing, startError_));
      return true;
    }
    const std::size_t sent = SentCount();
    std::vector<Expected*> batch;
    for (auto entry = expected_.begin();
         entry != expected_.end() && sent + batch.size() < WINDOW;) {
      if (entry->state == Expected::State::Waiting) {
        OpenedFile file = OpenPictureFile(entry->path, false);
        if (!file.fd) {
          // Its call opens it again, and fails as it does here.
          entry = expected_.erase(entry);
          continue;
        }
        entry->file = std::move(file.fd);
        entry->opened = file.info;
        entry->state = Expected::State::Opened;
      }
      if (entry->state == Expected::State::Opened) batch.push_back(&*entry);
      ++entry;
    }
    if (batch.empty()) return true;
    const bool fresh = !ready_;
    SetBusy(pid_);
    const std::size_t went = SendExpected(batch);
    const Clock::time_point at = Clock::now();
    for (std::size_t i = 0; i < went; ++i) {
      batch[i]->state = Expected::State::Sent;
      batch[i]->sentAt = at;
    }
    if (SetBusy(-1)) {
      DropExpected();
      Stop();
      return false;
    }
    if (went == batch.size()) return true;
    Stop();
    if (fresh) {
      FailUnsent(StartFailed());
      return true;
    }
  }
  FailUnsent(Failure(LoadFailure::DecodeFailed));
  return true;
}

bool HelperDecoder::ReceiveAhead() {
  const auto head = std::find_if(expected_.begin(), expected_.end(),
                                 [](auto& e) { return e.state == Expected::State::Sent; });
  if (head == expected_.end()) return true;
  // Its time runs from when the helper can have begun it: sent, and the one before it
  // answered.
  const Clock::time_point begun = std::max(head->sentAt, lastReply_);
  const bool wasReady = ready_;
  SetBusy(pid_);
  helper::Reply reply;
  std::size_t inlineBytes = 0;
  const Exchange exchange = Await(
      reply, inlineBytes, begun + std::chrono::milliseconds(options_.limits.timeoutMilliseconds));
  lastReply_ = Clock::now();
  if (SetBusy(-1)) {
    DropExpected();
    Stop();
    return false;
  }
  head->state = Expected::State::Done;
  head->file.Reset();
  bool broken = false;
  if (exchange == Exchange::Answered) {
    head->result = Answer(reply, inlineBytes, &head->request, broken);
  } else {
    // This picture ended the helper (or took too long), and it alone fails: the ones
    // behind it go to the next helper.
    const bool neverRan = !wasReady && !ready_ && exchange == Exchange::HelperLost;
    head->result = neverRan ? StartFailed() : Failure(LoadFailure::DecodeFailed);
    broken = true;
  }
  if (head->dropped) expected_.erase(head);
  // A helper short of a picture's time may have begun the next one: that one is sent
  // again, to a helper that has all its time.
  if (broken || !HasCpuForAPicture()) Stop();
  return true;
}

bool HelperDecoder::ReceiveAllAhead() {
  while (SentCount() > 0) {
    if (!ReceiveAhead()) return false;
  }
  return true;
}

LoadResult HelperDecoder::LoadSampled(const std::string& path, const SampleRequest& request) {
  {
    const std::lock_guard lock(mutex_);
    auto found = std::find_if(expected_.begin(), expected_.end(), [&](const Expected& e) {
      return !e.dropped && e.path == path && e.request.SameSamples(request);
    });
    if (found != expected_.end()) {
      // The conversion has passed over the pictures expected before this one.
      for (auto entry = expected_.begin(); entry != found;) {
        if (entry->state == Expected::State::Sent) {
          entry->dropped = true;
          ++entry;
        } else {
          entry = expected_.erase(entry);
        }
      }
      if (found->state == Expected::State::Waiting) {
        OpenedFile file = OpenPictureFile(path, false);
        if (file.fd) {
          found->file = std::move(file.fd);
          found->opened = file.info;
          found->state = Expected::State::Opened;
        } else {
          expected_.erase(found);
          return std::move(file.failure);
        }
      }
      // Opened ahead, it is used only while the path still names that file: the one the
      // caller found there, or else the one there now.
      struct stat now {};
      const bool same =
          request.file ? *request.file == StampOf(found->opened)
                       : stat(path.c_str(), &now) == 0 && StampOf(now) == StampOf(found->opened);
      if (!same) {
        if (found->state == Expected::State::Sent) {
          found->dropped = true;
        } else {
          expected_.erase(found);
        }
        found = expected_.end();
      }
    }
    if (found != expected_.end()) {
      while (found->state != Expected::State::Done) {
        // Sent, or behind a full window: the replies before it come first.
        const bool going = found->state == Expected::State::Sent || SentCount() >= WINDOW
                               ? ReceiveAhead()
                               : SendAhead(true);
        if (!going) return Failure(LoadFailure::DecodeFailed);
      }
      LoadResult result = std::move(found->result);
      expected_.erase(found);
      // The next ones decode while the conversion takes this one.
      if (!SendAhead(false)) return Failure(LoadFailure::DecodeFailed);
      return result;
    }
  }
  return Open(path, &request);
}

LoadResult HelperDecoder::TakeSamples(const helper::Reply& reply, std::size_t inlineBytes,
                                      const SampleRequest& request, bool& broken) {
  if (reply.width <= 0 || reply.height <= 0 ||
      std::int64_t{reply.width} * reply.height > MAX_PICTURE_PIXELS) {
    broken = true;
    return Failure(LoadFailure::DecodeFailed);
  }
  // The rows the conversion will take for this size: none for a picture too tall.
  const float ratio = SizeRatioFromPercent(request.percent, reply.width);
  const SampledSize size = ComputeSampledSize(ratio, reply.width, reply.height);
  const bool sampled = size.width > 0 && size.height > 0 && size.height <= MAX_SAMPLED_HEIGHT;
  const std::size_t expected = sampled ? static_cast<std::size_t>(RowBytes(size.width)) *
                                             static_cast<std::size_t>(size.height)
                                       : 0;
  if (inlineBytes != expected) {
    broken = true;
    return Failure(LoadFailure::DecodeFailed);
  }
  LoadResult result;
  result.samples.emplace();
  result.samples->width = reply.width;
  result.samples->height = reply.height;
  const std::uint8_t* rows = received_.data() + sizeof(helper::Reply);
  result.samples->rows.assign(rows, rows + expected);
  return result;
}

LoadResult HelperDecoder::Decode(int fd, const SampleRequest* request) {
  if (!startError_.empty()) return Failure(LoadFailure::LibraryMissing, startError_);
  // After the pictures sent ahead, which the helper answers first.
  if (!ReceiveAllAhead()) return Failure(LoadFailure::DecodeFailed);
  // One pixel memory waits for the next big picture; small ones come in the reply.
  // Samples need none.
  if (request == nullptr && !spare_) spare_ = MakePixelMemory();
  if (request == nullptr && !spare_)
    return Failure(LoadFailure::DecodeFailed, std::strerror(errno));

  // A helper that ended while idle (killed from outside, say) is replaced once.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!EnsureHelper()) return Failure(LoadFailure::LibraryMissing, startError_);
    const bool fresh = !ready_;
    SetBusy(pid_);
    sent = SendRequest(fd, spare_.Get(), request);
    const bool aborted = !sent && SetBusy(-1);
    if (!sent) Stop();
    if (aborted) {
      DropExpected();
      return Failure(LoadFailure::DecodeFailed);
    }
    if (!sent && fresh) return StartFailed();
  }
  if (!sent) return Failure(LoadFailure::DecodeFailed);

  const bool wasReady = ready_;
  helper::Reply reply;
  std::size_t inlineBytes = 0;
  const Exchange exchange =
      Await(reply, inlineBytes,
            Clock::now() + std::chrono::milliseconds(options_.limits.timeoutMilliseconds));
  lastReply_ = Clock::now();
  // A helper ended by Abort before it said it was ready could start all the same.
  if (SetBusy(-1)) {
    Stop();
    DropExpected();
    return Failure(LoadFailure::DecodeFailed);
  }
  if (exchange != Exchange::Answered) {
    const bool neverRan = !wasReady && !ready_ && exchange == Exchange::HelperLost;
    Stop();
    return neverRan ? StartFailed() : Failure(LoadFailure::DecodeFailed);
  }
  bool broken = false;
  LoadResult result = Answer(reply, inlineBytes, request, broken);
  if (broken) Stop();
  return result;
}

LoadResult HelperDecoder::Answer(const helper::Reply& reply, std::size_t inlineBytes,
                                 const SampleRequest* request, bool& broken) {
  switch (reply.status) {
    case helper::Status::Decoded:
      break;
    case helper::Status::Unsupported:
      return Failure(LoadFailure::Unsupported, reply.detail);
    case helper::Status::TooLarge:
      return Failure(LoadFailure::TooLarge);
    default:
      broken = true;
      return Failure(LoadFailure::DecodeFailed);
  }
  // Asked for samples, the helper sends samples; asked for pixels, pixels.
  if ((request != nullptr) != (reply.placement == helper::Placement::Sampled)) {
    broken = true;
    return Failure(LoadFailure::DecodeFailed);
  }
  if (request != nullptr) return TakeSamples(reply, inlineBytes, *request, broken);
  auto picture = std::make_unique<SharedPicture>();
  const std::int64_t rowBytes = std::int64_t{reply.width} * reply.bytesPerPixel;
  const std::int64_t bytes = std::int64_t{reply.height} * reply.pitch;
  if (reply.width <= 0 || reply.height <= 0 ||
      std::int64_t{reply.width} * reply.height > MAX_PICTURE_PIXELS ||
      !SetFormat(reply, *picture) || reply.pitch < rowBytes || reply.pitch > rowBytes + 64 ||
      bytes > helper::PIXEL_MEMORY_BYTES) {
    broken = true;
    return Failure(LoadFailure::DecodeFailed);
  }
  const auto length = static_cast<std::size_t>(bytes);
  std::uint8_t* pixels = nullptr;
  if (reply.placement == helper::Placement::Inline) {
    if (inlineBytes != length) {
      broken = true;
      return Failure(LoadFailure::DecodeFailed);
    }
    picture->copy = std::make_unique<std::uint8_t[]>(length);
    std::memcpy(picture->copy.get(), received_.data() + sizeof(helper::Reply), length);
    pixels = picture->copy.get();
  } else {
    if (reply.placement != helper::Placement::Shared || inlineBytes != 0 ||
        reply.offset > static_cast<std::uint64_t>(helper::PIXEL_MEMORY_BYTES - bytes)) {
      broken = true;
      return Failure(LoadFailure::DecodeFailed);
    }
    // The helper has let go of the memory: from now on nothing can write it.
    if (fcntl(spare_.Get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
      broken = true;
      return Failure(LoadFailure::DecodeFailed);
    }
    picture->length = static_cast<std::size_t>(reply.offset) + length;
    void* memory = mmap(nullptr, picture->length, PROT_READ, MAP_SHARED, spare_.Get(), 0);
    spare_.Reset();  // taken by this picture
    if (memory == MAP_FAILED) return Failure(LoadFailure::DecodeFailed, std::strerror(errno));
    picture->mapping = memory;
    pixels = static_cast<std::uint8_t*>(memory) + reply.offset;
  }
  SDL_Surface& surface = picture->surface;
  surface.flags = SDL_PREALLOC;
  surface.format = &picture->format;
  surface.w = reply.width;
  surface.h = reply.height;
  surface.pitch = reply.pitch;
  surface.pixels = pixels;
  surface.clip_rect = {0, 0, reply.width, reply.height};
  surface.refcount = 1;
  surface.userdata = picture.get();
  return {Picture(&picture.release()->surface, PictureDeleter(&FreeSharedPicture)),
          LoadFailure::None,
          {},
          {}};
}

}  // namespace

std::unique_ptr<PictureDecoder> MakeDecoder(DecoderOptions options) {
  return std::make_unique<HelperDecoder>(std::move(options));
}

PictureDecoder& SharedDecoder() {
  // Never destroyed: threads may still load at exit; the helper ends with the process.
  static PictureDecoder* const decoder = MakeDecoder().release();
  return *decoder;
}

std::string HelperPath() {
  std::string program(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  // Without /proc, the place where the package installs it: never a path relative to
  // the current folder, which may be a document's.
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) {
    return ORLIX_PACKAGED_HELPER;
  }
  program.resize(static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/')) + "/" ORLIX_INSTALLED_HELPER_FROM_PROGRAMS;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 || lstat(path.c_str(), &info) == 0) return true;
  // A path that can't be looked at (a folder without search permission) may well exist.
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace orlix::picture
