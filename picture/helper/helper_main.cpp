// SPDX-License-Identifier: GPL-3.0-or-later
// orlix-picture-helper: decodes the pictures that a picture decoder hands it, one at a
// time, in a process that holds nothing of the user's. It is started by the decoder with
// its end of a socketpair as descriptor 3 and /dev/null as its standard streams, and
// reads requests until the decoder closes the socket (picture/helper/protocol.h).
//
// Before the first request it limits itself: started as root, it becomes the user
// nobody; it drops every capability; no core dumps, no file it could write or create, a
// few descriptors, an address space just large enough for the largest picture allowed,
// and a system-call filter that allows reading and writing the descriptors it holds,
// managing its memory, starting threads of its own (area sampling) and signalling
// itself (abort), nothing else: no process can be started and no limit changed from
// inside. Its CPU time is a picture's and a spare second in all; the
// decoder replaces a helper that has used the spare second (protocol.h). A picture
// that crashes a library, loops or takes too much memory ends this process; the decoder
// reports it and starts another one for the next picture.
#include <SDL_error.h>
#include <SDL_image.h>
#include <SDL_pixels.h>
#include <SDL_rwops.h>
#include <SDL_stdinc.h>
#include <SDL_surface.h>
#include <grp.h>
#include <linux/capability.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "picture/cpu_count.h"
#include "picture/dither.h"
#include "picture/header_size.h"
#include "picture/helper/in_process.h"
#include "picture/helper/protocol.h"
#include "picture/helper/rgba.h"
#include "picture/sizes.h"

// Memory that can't be had ends the helper, as a limit it reached: the libraries would
// report it as a picture they can't read, or not check it at all.
extern "C" {
// glibc's own allocators, under the names glibc gives them.
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* memory, std::size_t size) noexcept;
// NOLINTEND(bugprone-reserved-identifier)

[[noreturn]] static void OutOfMemory() noexcept {
  _exit(orlix::picture::helper::OUT_OF_MEMORY_STATUS);
}
// In the fuzz target's process the sanitizers own these.
#ifndef ORLIX_HELPER_IN_PROCESS
void* malloc(std::size_t size) noexcept {
  void* memory = __libc_malloc(size);
  if (memory == nullptr && size != 0) OutOfMemory();
  return memory;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  void* memory = __libc_calloc(count, size);
  if (memory == nullptr && count != 0 && size != 0) OutOfMemory();
  return memory;
}
void* realloc(void* memory, std::size_t size) noexcept {
  void* moved = __libc_realloc(memory, size);
  if (moved == nullptr && size != 0) OutOfMemory();
  return moved;
}
#endif
}

namespace orlix::picture::helper {
namespace {

// Reads the picture file with pread through a buffer. A read past the end of the file
// fills what it could not read with zeros: libpng's reader in SDL_image ignores short
// reads and would otherwise go round the stale bytes of a cut file forever.
class FileReader final : public ByteSource {
 public:
  FileReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}

  // For the header check, through the same buffer.
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    position_ = offset;
    std::size_t done = 0;
    while (done < out.size()) {
      const std::size_t got = ReadSome(out.data() + done, out.size() - done);
      if (got == 0) break;
      done += got;
      position_ += static_cast<Sint64>(got);
    }
    position_ = 0;
    return done;
  }

  SDL_RWops* Open() {
    SDL_RWops* ops = SDL_AllocRW();
    if (ops == nullptr) return nullptr;
    ops->size = [](SDL_RWops* self) { return Self(self).size_; };
    ops->seek = [](SDL_RWops* self, Sint64 offset, int whence) {
      return Self(self).Seek(offset, whence);
    };
    ops->read = [](SDL_RWops* self, void* out, std::size_t size, std::size_t count) {
      return Self(self).Read(out, size, count);
    };
    ops->write = [](SDL_RWops*, const void*, std::size_t, std::size_t) { return std::size_t{0}; };
    ops->close = [](SDL_RWops* self) {
      SDL_FreeRW(self);
      return 0;
    };
    ops->hidden.unknown.data1 = this;
    return ops;
  }

 private:
  static FileReader& Self(SDL_RWops* ops) {
    return *static_cast<FileReader*>(ops->hidden.unknown.data1);
  }

  Sint64 Seek(Sint64 offset, int whence) {
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? position_ : size_;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
      SDL_SetError("seek out of range");
      return -1;
    }
    position_ = base + offset;
    return position_;
  }

  std::size_t Read(void* out, std::size_t size, std::size_t count) {
    if (size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    auto* bytes = static_cast<std::uint8_t*>(out);
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
      const std::size_t got = ReadSome(bytes + done, wanted - done);
      if (got == 0) break;
      done += got;
      position_ += static_cast<Sint64>(got);
    }
    std::memset(bytes + done, 0, wanted - done);
    return done / size;
  }

  // Some bytes at position_, from the buffer or the file; 0 at the end of the file.
  std::size_t ReadSome(std::uint8_t* out, std::size_t wanted) {
    if (position_ >= bufferStart_ &&
        position_ < bufferStart_ + static_cast<Sint64>(bufferLength_)) {
      const auto at = static_cast<std::size_t>(position_ - bufferStart_);
      const std::size_t n = std::min(wanted, bufferLength_ - at);
      std::memcpy(out, buffer_.data() + at, n);
      return n;
    }
    if (wanted >= buffer_.size()) return Pread(out, wanted, position_);
    // At the end of the file the buffer keeps what it holds: the header check reads to
    // the end of a small file, and the library then reads it from the start.
    const std::size_t got = Pread(buffer_.data(), buffer_.size(), position_);
    if (got == 0) return 0;
    bufferStart_ = position_;
    bufferLength_ = got;
    return ReadSome(out, wanted);
  }

  std::size_t Pread(std::uint8_t* out, std::size_t count, Sint64 at) const {
    for (;;) {
      const ssize_t got = pread(fd_, out, count, at);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }

  int fd_;
  Sint64 size_;
  Sint64 position_ = 0;
  std::array<std::uint8_t, 64 * 1024> buffer_;  // read before it is used
  Sint64 bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// While a picture is decoded, SDL's first large allocation (the picture's pixels) is the
// pixel memory itself: the library decodes straight into what the decoder maps, and a
// big picture is never copied.
// A picture decoded only to be sampled goes in private memory instead, in huge pages
// where the system gives them: tens of megabytes written once cost fewer page faults so.
constexpr std::size_t ARENA_THRESHOLD = 256 * 1024;
constexpr int MADV_POPULATE_WRITE_ADVICE = 23;  // MADV_POPULATE_WRITE, Linux 5.14
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr auto ARENA_BYTES = static_cast<std::size_t>(PIXEL_MEMORY_BYTES);
struct Arena {
  int fd = -1;                   // the pixel memory of the picture being decoded
  bool anonymous = false;        // private memory instead, for a picture to sample
  std::uint8_t* base = nullptr;  // mapped at the first large allocation
  void* mapping = nullptr;       // what to unmap: base, or before it in private memory
  std::size_t mapped = 0;
  bool used = false;
  SDL_malloc_func malloc = nullptr;
  SDL_calloc_func calloc = nullptr;
  SDL_realloc_func realloc = nullptr;
  SDL_free_func free = nullptr;
  // Maps the pixel memory for an allocation of `size` bytes, if it is to be there: a
  // large one of the library's, or (`whatever` set) the pixels moved there at the end.
  bool Take(std::size_t size, bool whatever = false) {
    if ((fd < 0 && !anonymous) || used || (size < ARENA_THRESHOLD && !whatever) ||
        size > ARENA_BYTES) {
      return false;
    }
    if (base == nullptr) {
      if (anonymous) {
        // Reserved, not committed: only what the picture writes is ever backed.
        mapped = ARENA_BYTES + HUGE_PAGE;
        mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapping == MAP_FAILED) OutOfMemory();
        // From the first huge-page boundary on.
        const auto start = reinterpret_cast<std::uintptr_t>(mapping);
        base = static_cast<std::uint8_t*>(mapping) + (HUGE_PAGE - start % HUGE_PAGE) % HUGE_PAGE;
        madvise(base, ARENA_BYTES, MADV_HUGEPAGE);
      } else {
        mapped = ARENA_BYTES;
        mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED) OutOfMemory();
        base = static_cast<std::uint8_t*>(mapping);
      }
    }
    // The library writes all of it at once (SDL clears a new surface): its pages are
    // faulted in one call rather than one at a time. Kernels before 5.14 fault them
    // one by one as before.
    madvise(base, size, MADV_POPULATE_WRITE_ADVICE);
    used = true;
    return true;
  }
};
Arena arena;

void* ArenaMalloc(std::size_t size) {
  return arena.Take(size) ? arena.base : arena.malloc(size);
}
void* ArenaCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  if (!arena.Take(count * size)) return arena.calloc(count, size);
  std::memset(arena.base, 0, count * size);
  return arena.base;
}
void* ArenaRealloc(void* memory, std::size_t size) {
  if (memory == nullptr) return ArenaMalloc(size);
  if (memory != arena.base) return arena.realloc(memory, size);
  return size <= ARENA_BYTES ? memory : nullptr;
}
void ArenaFree(void* memory) {
  if (memory != nullptr && memory == arena.base) {
    arena.used = false;
    return;
  }
  arena.free(memory);
}

bool InstallArena() {
  SDL_GetMemoryFunctions(&arena.malloc, &arena.calloc, &arena.realloc, &arena.free);
  return SDL_SetMemoryFunctions(ArenaMalloc, ArenaCalloc, ArenaRealloc, ArenaFree) == 0;
}

// The pixel memory of one picture, mapped if a large allocation asked for it.
class ArenaScope {
 public:
  // The pixel memory `fd`, or private memory when `fd` is -1 and `anonymous`.
  ArenaScope(int fd, bool anonymous) {
    arena.fd = fd;
    arena.anonymous = anonymous;
    arena.base = nullptr;
    arena.used = false;
  }
  ~ArenaScope() {
    if (arena.base != nullptr) munmap(arena.mapping, arena.mapped);
    arena.fd = -1;
    arena.anonymous = false;
    arena.base = nullptr;
    arena.mapping = nullptr;
    arena.mapped = 0;
    arena.used = false;
  }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
};

bool ChannelsAreBytes(const SDL_PixelFormat& f) {
  const auto byte = [](Uint32 mask) { return mask != 0 && (mask >> __builtin_ctz(mask)) == 0xFF; };
  return byte(f.Rmask) && byte(f.Gmask) && byte(f.Bmask) && (f.Amask == 0 || byte(f.Amask));
}

SDL_Surface* LoadTyped(PictureType type, SDL_RWops* source) {
  switch (type) {
    case PictureType::Bmp:
      return IMG_LoadBMP_RW(source);
    case PictureType::Gif:
      return IMG_LoadGIF_RW(source);
    case PictureType::Jpeg:
      return IMG_LoadJPG_RW(source);
    case PictureType::Png:
      return IMG_LoadPNG_RW(source);
    case PictureType::Unknown:
      break;
  }
  return nullptr;
}

Reply Failure(Status status, const char* detail = nullptr) {
  Reply reply;
  reply.status = status;
  if (detail != nullptr) {
    std::strncpy(reply.detail, detail, DETAIL_CAPACITY - 1);
  }
  return reply;
}

// The reply to a request for samples: the picture's size and its packed rows, left in
// `rows`, sampled as the conversion samples (the colour key already taken as alpha).
Reply SampleReply(const SDL_Surface& picture, const Reply& described, const Request& request,
                  std::vector<std::uint8_t>& rows) {
  Reply reply;
  reply.status = Status::Decoded;
  reply.placement = Placement::Sampled;
  reply.width = described.width;
  reply.height = described.height;
  const float ratio = SizeRatioFromPercent(request.percent, picture.w);
  const SampledSize size = ComputeSampledSize(ratio, picture.w, picture.h);
  // A picture too tall for a block is refused by the conversion: nothing to sample.
  if (size.height <= MAX_SAMPLED_HEIGHT) {
    rows = SampledRows(picture, ratio, request.contrast, static_cast<PictureMethod>(request.method),
                       &SDL_GetRGB);
  }
  return reply;
}

// Decodes the picture; an Inline or Sampled reply's bytes are left in `pixels`.
Reply Decode(int pictureFd, int pixelFd, const Request& request,
             std::vector<std::uint8_t>& pixels) {
  struct stat info {};
  if (fstat(pictureFd, &info) != 0 || !S_ISREG(info.st_mode)) return Failure(Status::Malformed);
  FileReader reader(pictureFd, info.st_size);
  // The file is checked again here: it may have changed since the decoder read it.
  const PictureHeader header = ReadPictureHeader(reader);
  if (header.type == PictureType::Unknown) return Failure(Status::Unsupported);
  if (!header.Admissible()) return Failure(Status::TooLarge);

  // Samples are taken from private memory: only the pixels the decoder maps go in the
  // pixel memory.
  const bool sampling = request.want == Want::Samples;
  const ArenaScope scope(sampling ? -1 : pixelFd, sampling);
  SDL_RWops* source = reader.Open();
  if (source == nullptr) return Failure(Status::Unsupported, SDL_GetError());
  SDL_ClearError();
  std::unique_ptr<SDL_Surface, SurfaceFree> picture(LoadTyped(header.type, source));
  SDL_RWclose(source);
  if (!picture) return Failure(Status::Unsupported, IMG_GetError());
  if (picture->w <= 0 || picture->h <= 0 || picture->format == nullptr ||
      picture->pixels == nullptr) {
    return Failure(Status::Unsupported);
  }
  if (std::int64_t{picture->w} * picture->h > MAX_PICTURE_PIXELS) return Failure(Status::TooLarge);

  Uint32 key = 0;
  const bool keyed = SDL_GetColorKey(picture.get(), &key) == 0;
  const SDL_PixelFormat* format = picture->format;
  const bool indexed = format->BitsPerPixel == 8 && format->BytesPerPixel == 1 &&
                       format->palette != nullptr && format->palette->ncolors >= 1 &&
                       format->palette->ncolors <= PALETTE_CAPACITY;
  const bool direct = format->BitsPerPixel >= 24 &&
                      (format->BytesPerPixel == 3 || format->BytesPerPixel == 4) &&
                      format->palette == nullptr && !keyed && ChannelsAreBytes(*format);
  if (!indexed && !direct) {
    // Other formats (packed, 16-bit, a colour key on direct colours): an RGBA copy.
    std::unique_ptr<SDL_Surface, SurfaceFree> copy(
        SDL_CreateRGBSurfaceWithFormat(0, picture->w, picture->h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!copy || copy->pitch != picture->w * 4) OutOfMemory();
    if (!WriteRgba(*picture, static_cast<std::uint8_t*>(copy->pixels))) {
      return Failure(Status::Unsupported, SDL_GetError());
    }
    picture = std::move(copy);
    format = picture->format;
  }

  Reply reply;
  reply.status = Status::Decoded;
  reply.width = picture->w;
  reply.height = picture->h;
  reply.pitch = picture->pitch;
  reply.bytesPerPixel = format->BytesPerPixel;
  reply.format = format->format;
  reply.masks[0] = format->Rmask;
  reply.masks[1] = format->Gmask;
  reply.masks[2] = format->Bmask;
  reply.masks[3] = format->Amask;
  if (format->palette != nullptr) {
    const SDL_Palette& palette = *format->palette;
    reply.paletteSize = static_cast<std::uint32_t>(palette.ncolors);
    for (int i = 0; i < palette.ncolors; ++i) {
      const SDL_Color& c = palette.colors[i];
      reply.palette[i][0] = c.r;
      reply.palette[i][1] = c.g;
      reply.palette[i][2] = c.b;
      reply.palette[i][3] = c.a;
    }
    if (keyed && key < reply.paletteSize) reply.palette[key][3] = 0;
    // Sampled here, the picture's own palette shows the key as the decoder's does.
    if (sampling) {
      for (std::uint32_t i = 0; i < reply.paletteSize; ++i)
        palette.colors[i].a = reply.palette[i][3];
    }
  }
  if (sampling) return SampleReply(*picture, reply, request, pixels);

  const auto bytes =
      static_cast<std::size_t>(picture->h) * static_cast<std::size_t>(picture->pitch);
  const auto* start = static_cast<const std::uint8_t*>(picture->pixels);
  if (bytes <= INLINE_PIXEL_BYTES) {
    reply.placement = Placement::Inline;
    pixels.assign(start, start + bytes);
    return reply;
  }
  reply.placement = Placement::Shared;
  // (No arithmetic on the base before it is known to be mapped.)
  if (arena.base != nullptr && start >= arena.base && start < arena.base + PIXEL_MEMORY_BYTES &&
      bytes <= static_cast<std::size_t>(arena.base + PIXEL_MEMORY_BYTES - start)) {
    reply.offset = static_cast<std::uint64_t>(start - arena.base);
    return reply;
  }
  // Decoded elsewhere (an RGBA copy, or pixels too few for the library to allocate them
  // there): moved into the pixel memory, whatever their size.
  if (!arena.Take(bytes, true)) return Failure(Status::TooLarge);
  std::memcpy(arena.base, start, bytes);
  reply.offset = 0;
  return reply;
}

// The set-up and the messages of a helper process, which only main uses: the in-process
// build (the fuzz target) decodes in its caller and leaves them out, as it leaves main out.
#ifndef ORLIX_HELPER_IN_PROCESS
bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// The user a helper started as root runs as.
constexpr const char* UNPRIVILEGED_USER = "nobody";
constexpr uid_t NOBODY_ID = 65534;

// Started as root: the user nobody and its group, and no other group. Then, whoever it
// runs as, no capability: none held, none to regain (the bounding and ambient sets).
bool DropPrivileges() {
  if (geteuid() == 0 || getuid() == 0) {
    uid_t uid = NOBODY_ID;
    gid_t gid = NOBODY_ID;
    if (const passwd* user = getpwnam(UNPRIVILEGED_USER)) {
      uid = user->pw_uid;
      gid = user->pw_gid;
    }
    if (uid == 0 || gid == 0) return false;
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap) != 0) return false;
    }
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      return false;
    }
    // No way back.
    if (setresuid(0, 0, 0) == 0) return false;
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return syscall(SYS_capset, &header, none) == 0;
}

bool LimitResources(std::int64_t addressSpace, std::int64_t cpuSeconds) {
  // Sampling threads share the one malloc arena: one of their own would each reserve
  // 64 MB of the address space below.
  mallopt(M_ARENA_MAX, 1);
  // Enough for the standard streams, the socket and the two descriptors of a request.
  constexpr rlim_t DESCRIPTORS = 8;
  // Once for its whole life (the filter below keeps it from changing any limit).
  const auto cpu = static_cast<rlim_t>(cpuSeconds + CPU_SECONDS_SPARE);
  return prctl(PR_SET_DUMPABLE, 0) == 0 && SetLimit(RLIMIT_CPU, cpu, cpu + 1) &&
         SetLimit(RLIMIT_CORE, 0, 0) && SetLimit(RLIMIT_FSIZE, 0, 0) &&
         SetLimit(RLIMIT_NOFILE, DESCRIPTORS, DESCRIPTORS) &&
         SetLimit(RLIMIT_AS, static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace));
}

// The flags glibc's pthread_create passes to clone: a thread of this process, and
// nothing else clone can make.
constexpr scmp_datum_t THREAD_CLONE_FLAGS = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND |
                                            CLONE_THREAD | CLONE_SYSVSEM | CLONE_SETTLS |
                                            CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// What decoding needs of the kernel: reading the picture, writing the reply, memory,
// the clock, threads of its own for area sampling, and ending (abort included: a signal
// to itself, and to no other process). Opening files and making sockets fail; any other
// call ends the process, a new process (fork, vfork, clone without those flags), changing
// a limit (prlimit64, setrlimit) or signalling another process included.
bool InstallSystemCallFilter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return false;
  constexpr int ALLOWED[] = {
      SCMP_SYS(read),       SCMP_SYS(pread64),        SCMP_SYS(readv),        SCMP_SYS(write),
      SCMP_SYS(writev),     SCMP_SYS(lseek),          SCMP_SYS(close),        SCMP_SYS(fstat),
      SCMP_SYS(newfstatat), SCMP_SYS(mmap),           SCMP_SYS(munmap),       SCMP_SYS(mremap),
      SCMP_SYS(mprotect),   SCMP_SYS(madvise),        SCMP_SYS(brk),          SCMP_SYS(futex),
      SCMP_SYS(sendmsg),    SCMP_SYS(recvmsg),        SCMP_SYS(sendto),       SCMP_SYS(recvfrom),
      SCMP_SYS(getrusage),  SCMP_SYS(clock_gettime),  SCMP_SYS(gettimeofday), SCMP_SYS(getpid),
      SCMP_SYS(gettid),     SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sched_yield),
      SCMP_SYS(exit),       SCMP_SYS(exit_group),
  };
  bool ok = true;
  for (const int call : ALLOWED) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // Its own threads only (abort raises SIGABRT so).
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                              SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))) == 0;
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(socket)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
  }
  // Area sampling sizes its threads by the processors this process may use and starts
  // them as pthread_create does: clone with exactly the flags of a thread (clone3, whose
  // flags lie in memory a filter can't read, is answered as unknown, and glibc falls back
  // to clone), then a new thread's own set-up. (The first thread's signal handler for
  // set*id calls is refused: those calls end the process anyway.)
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(sched_getaffinity), 0) == 0;
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                              SCMP_A0(SCMP_CMP_EQ, THREAD_CLONE_FLAGS)) == 0;
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  for (const int call : {SCMP_SYS(set_robust_list), SCMP_SYS(rseq)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  }
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(rt_sigaction), 0) == 0;
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

constexpr std::chrono::microseconds SPIN_BEFORE_SLEEP{200};
// Read before main, so before the system-call filter, which refuses sched_getaffinity.
const bool SPIN = orlix::picture::UsableCpuCount() > 1;

// Receives one request and its descriptors; false at the end of the session.
bool Receive(Request& request, int (&fds)[REQUEST_DESCRIPTORS], bool& malformed) {
  iovec part{&request, sizeof request};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * REQUEST_DESCRIPTORS)] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // The next picture of a document often comes within microseconds: look for it for a
  // short while before sleeping, which spares both processes a wake-up. Only with more
  // than one processor (on one, the decoder can't send while this process looks), and
  // yielding at each look, so that a decoder queued behind this process runs.
  ssize_t got = -1;
  const auto until = std::chrono::steady_clock::now() + SPIN_BEFORE_SLEEP;
  while (SPIN && got < 0 && std::chrono::steady_clock::now() < until) {
    got = recvmsg(SOCKET_FD, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (got < 0) sched_yield();
  }
  while (got < 0) {
    got = recvmsg(SOCKET_FD, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno != EINTR) return false;
  }
  if (got == 0) return false;
  fds[0] = fds[1] = -1;
  int received = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      if (received < REQUEST_DESCRIPTORS) {
        fds[received] = fd;
      } else {
        close(fd);
      }
      ++received;
    }
  }
  const bool wantKnown = request.want == Want::Pixels ||
                         (request.want == Want::Samples && request.method < PICTURE_METHODS.size());
  malformed = got != sizeof request || request.magic != REQUEST_MAGIC || !wantKnown ||
              received != DescriptorsOf(request.want) || (message.msg_flags & MSG_CTRUNC) != 0;
  return true;
}

// Sends `reply` with the CPU time used so far, which the decoder reads to tell whether a
// picture's time is left for the next request (one already waiting in the socket too).
bool Send(Reply reply, const std::vector<std::uint8_t>& pixels = {}) {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    const auto micro = [](const timeval& t) {
      return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000 +
             static_cast<std::uint64_t>(t.tv_usec);
    };
    reply.cpuMicroseconds = micro(usage.ru_utime) + micro(usage.ru_stime);
  }
  iovec parts[2] = {{&reply, sizeof reply},
                    {const_cast<std::uint8_t*>(pixels.data()), pixels.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = pixels.empty() ? 1 : 2;
  ssize_t sent = 0;
  do {
    sent = sendmsg(SOCKET_FD, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof reply + pixels.size());
}

bool ParseNumber(std::string_view text, std::int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}
#endif  // ORLIX_HELPER_IN_PROCESS

}  // namespace

Reply DecodeInProcess(int pictureFd, int pixelFd, const Request& request,
                      std::vector<std::uint8_t>& pixels) {
  static const bool ready = (IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG), InstallArena());
  if (!ready) return Failure(Status::Malformed);
  return Decode(pictureFd, pixelFd, request, pixels);
}

}  // namespace orlix::picture::helper

#ifndef ORLIX_HELPER_IN_PROCESS
int main(int argc, char** argv) {
  using namespace orlix::picture::helper;
  std::int64_t cpuSeconds = 0;
  std::int64_t addressSpace = 0;
  if (argc != ARGUMENT_COUNT || !ParseNumber(argv[1], cpuSeconds) ||
      !ParseNumber(argv[2], addressSpace) || cpuSeconds > 3600) {
    return 2;
  }
  // Nothing of the decoder's process but the socket and the standard streams.
  // (No parent-death signal: it would come when the decoder's thread ends, not its
  // process. A decoder that goes away closes the socket, which ends the helper.)
  close_range(SOCKET_FD + 1, ~0U, 0);
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  if (!InstallArena() || !DropPrivileges() || !LimitResources(addressSpace, cpuSeconds) ||
      !InstallSystemCallFilter()) {
    return 3;
  }
  Reply ready;
  ready.status = Status::Ready;
  if (!Send(ready)) return 0;

  for (;;) {
    Request request;
    int fds[REQUEST_DESCRIPTORS] = {-1, -1};
    bool malformed = false;
    if (!Receive(request, fds, malformed)) return 0;
    Reply reply;
    std::vector<std::uint8_t> pixels;
    if (!malformed) reply = Decode(fds[0], fds[1], request, pixels);
    for (const int fd : fds) {
      if (fd >= 0) close(fd);
    }
    if (!Send(reply, pixels)) return 0;
  }
}
#endif
