// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into orlix-picture-helper by the sandbox tests (LD_PRELOAD): it stands in for
// the BMP decoder's entry point, so what it tries runs where a compromised decoder runs,
// after the helper's set-up and under its filter. ORLIX_PROBE names what to try; a call
// that the filter refuses ends the helper, one that returns is reported as the load's
// error text (a failed clone3 as minus its errno).
#include <SDL_error.h>
#include <SDL_rwops.h>
#include <SDL_surface.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

extern "C" SDL_Surface* IMG_LoadBMP_RW(SDL_RWops* /*source*/) {
  const char* const probe = std::getenv("ORLIX_PROBE");
  const char* const victimText = std::getenv("ORLIX_PROBE_VICTIM");
  const long victim = victimText != nullptr ? std::strtol(victimText, nullptr, 10) : 0;
  const std::string_view mode = probe != nullptr ? probe : "";
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  long result = -1;
  if (mode == "signal-other") {
    result = syscall(SYS_tgkill, victim, victim, 0);
  } else if (mode == "tkill-other") {
    result = syscall(SYS_tkill, victim, 0);
  } else if (mode == "kill-other") {
    result = syscall(SYS_kill, victim, 0);
  } else if (mode == "signal-self") {
    result = syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0);
  } else if (mode == "raise-cpu") {
    result = syscall(SYS_prlimit64, 0, RLIMIT_CPU, &unlimited, nullptr);
  } else if (mode == "setrlimit") {
    result = syscall(SYS_setrlimit, RLIMIT_CPU, &unlimited);
  } else if (mode == "fork") {
    result = fork();
  } else if (mode == "vfork") {
    result = syscall(SYS_vfork);
  } else if (mode == "clone-process") {
    result = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  } else if (mode == "clone-shared-process") {
    // Almost a thread's flags, but without CLONE_THREAD: a new process sharing memory.
    result = syscall(SYS_clone,
                     CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_SYSVSEM | SIGCHLD,
                     nullptr, nullptr, nullptr, nullptr);
  } else if (mode == "clone3") {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    result = syscall(SYS_clone3, &args, sizeof args);
    if (result < 0) result = -errno;
  } else if (mode == "thread") {
    // What area sampling does: a thread that runs and is joined.
    long ran = 0;
    std::thread thread([&ran] { ran = 1; });
    thread.join();
    result = ran;
  }
  SDL_SetError("probe %s returned %ld", probe != nullptr ? probe : "(none)", result);
  return nullptr;
}
