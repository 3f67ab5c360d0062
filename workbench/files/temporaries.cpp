// SPDX-License-Identifier: Apache-2.0
#include "workbench/files/temporaries.h"

#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace zendra::workbench {
namespace {

constexpr std::size_t kSlots = 8;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Each slot's name is written before the slot is marked in use, and the
// handler reads only slots in use: it never sees half a name.
std::array<std::array<char, PATH_MAX>, kSlots> slot_names;
std::array<std::atomic<bool>, kSlots> slot_used;

extern "C" void remove_temporaries(int signal_number) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (slot_used[i].load()) ::unlink(slot_names[i].data());
  }
  // Ends the program as the signal would have.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_handlers() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = remove_temporaries;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kSignals) {
      struct sigaction old {};
      // A signal ignored by whoever started us stays ignored.
      if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(s, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

std::string temporary_name(const std::string& path, const char* infix) {
  unsigned char random[8] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No random bytes: the process id and time still make a name O_EXCL tries.
    const auto seed = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(std::time(nullptr)) << 20;
    std::memcpy(random, &seed, sizeof random);
  }
  std::string name = path + infix;
  static const char kHex[] = "0123456789abcdef";
  for (const unsigned char b : random) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

int register_temporary(const std::string& path) {
  install_handlers();
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (slot_used[i].load()) continue;
    std::memcpy(slot_names[i].data(), path.c_str(), path.size() + 1);
    slot_used[i].store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < kSlots) slot_used[static_cast<std::size_t>(slot)].store(false);
}

}  // namespace zendra::workbench
