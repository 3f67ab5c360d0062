// SPDX-License-Identifier: Apache-2.0
// Stand-in payroll function library: the balance and concept-variable
// services, answering from tables the host fills, with a log of every call.
//
// Balances are kept per (loan-class code, loan number) and variables per
// (concept, key); an unknown balance answers 0 and an unknown variable "".
// A lookup joins the two texts into one key on the stack and hashes it once;
// with the log off, the texts logged only are not even measured. The tables
// and the log are one for the process and guarded by a lock; the text
// VARCPTGEN returns is the calling thread's own copy.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "spin_lock.h"
#include "zendra/host.h"

namespace {

// A cheap hash of a short key: eight bytes at a time, each mixed in by a
// multiplication (keys are a few to a few dozen bytes).
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, sizeof chunk);
      h = (h ^ chunk) * 0xFF51AFD7ED558CCDu;
    }
    if (i < s.size()) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, s.data() + i, s.size() - i);
      h = (h ^ chunk) * 0xFF51AFD7ED558CCDu;
    }
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// One table per service, keyed by the two texts joined by a NUL (which no C
// text holds, so every pair of texts has a key of its own).
template <class Value>
using Table = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;

struct Services {
  zendra::standin::SpinLock lock;
  Table<double> balances;                                // codigo, prestamo -> balance
  std::vector<Table<double>::node_type> spare_balances;  // forgotten entries, reused by the next balances set
  Table<std::string> variables;                          // concept, key -> value
  std::string log;                                       // calls, each ended by a NUL
  std::vector<std::size_t> log_starts;                   // where each call begins in log
  bool logging = true;                                   // calls are logged
};

Services the_services;

Services& services() { return the_services; }

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Appends one call to the log: NAME and each argument, joined by "|".
template <class... Args>
void log_call(Services& s, std::string_view name, const Args&... args) {
  s.log_starts.push_back(s.log.size());
  s.log.append(name);
  auto add = [&](const auto& arg) {
    s.log.push_back('|');
    if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, unsigned char>) {
      char digits[4];
      const auto end = std::to_chars(digits, digits + sizeof digits, unsigned{arg}).ptr;
      s.log.append(digits, end);
    } else {
      s.log.append(text(arg));
    }
  };
  (add(args), ...);
  s.log.push_back('\0');
}

// The key of (OUTER, INNER) as a string of its own.
std::string joined(const char* outer, const char* inner) {
  std::string key(text(outer));
  key.push_back('\0');
  key.append(text(inner));
  return key;
}

// The key of (OUTER, INNER) in KEY, a stack buffer of ROOM bytes, when it fits;
// else in SPILL. Returns the key. The texts are copied as they are read, so
// each is gone through once.
template <std::size_t Room>
std::string_view join(const char* outer, const char* inner, char (&key)[Room], std::string& spill) {
  std::size_t n = 0;
  const char* p = outer ? outer : "";
  while (*p && n < Room) key[n++] = *p++;
  if (!*p && n < Room) {
    key[n++] = '\0';
    p = inner ? inner : "";
    while (*p && n < Room) key[n++] = *p++;
    if (!*p) return {key, n};
  }
  spill = joined(outer, inner);
  return spill;
}

constexpr std::size_t kKeyRoom = 128;  // longer keys take a heap string

// The calling thread's VARCPTGEN answer when it is shorter than this buffer.
constinit thread_local char short_answer[64] = {};

}  // namespace

extern "C" {

double O_SLDMSP(const char* codigo, const char* prestamo, unsigned char opt1, unsigned char opt2, unsigned char opt3) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    if (s.logging) log_call(s, "O_SLDMSP", codigo, prestamo, opt1, opt2, opt3);
  } catch (...) {
    // Out of memory: the call goes unlogged.
  }
  try {
    char key[kKeyRoom];
    std::string spill;
    const auto found = s.balances.find(join(codigo, prestamo, key, spill));
    return found == s.balances.end() ? 0.0 : found->second;
  } catch (...) {
    return 0.0;  // out of memory for a long key: not found
  }
}

const char* VARCPTGEN(const char* key, const char* a, const char* b, const char* concept_code, unsigned char opt) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    if (s.logging) log_call(s, "VARCPTGEN", key, a, b, concept_code, opt);
  } catch (...) {
    // Out of memory: the call goes unlogged.
  }
  std::string_view value;
  try {
    char joined_key[kKeyRoom];
    std::string spill;
    const auto found = s.variables.find(join(concept_code, key, joined_key, spill));
    if (found != s.variables.end()) value = found->second;
  } catch (...) {
    // Out of memory for a long key: not found.
  }
  // The answer is the calling thread's copy, which lives until the thread
  // ends, past any caller's use: a short one in a plain buffer, a longer one
  // in a string of the thread's.
  if (value.size() < sizeof short_answer) {
    // An unset variable's view has no bytes at all (a null data pointer).
    if (!value.empty()) std::memcpy(short_answer, value.data(), value.size());
    short_answer[value.size()] = '\0';
    return short_answer;
  }
  thread_local std::string long_answer;
  try {
    long_answer.assign(value);
  } catch (...) {
    long_answer.clear();
  }
  return long_answer.c_str();  // NOLINT(clang-analyzer-cplusplus.InnerPointer)
}

void vespin_set_balance(const char* codigo, const char* prestamo, double balance) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    if (s.spare_balances.empty()) {
      s.balances[joined(codigo, prestamo)] = balance;
      return;
    }
    // A forgotten entry takes the new key in the room its key string has.
    auto node = std::move(s.spare_balances.back());
    s.spare_balances.pop_back();
    std::string& key = node.key();
    key.assign(text(codigo));
    key.push_back('\0');
    key.append(text(prestamo));
    node.mapped() = balance;
    auto inserted = s.balances.insert(std::move(node));
    if (!inserted.inserted) {
      inserted.position->second = balance;
      s.spare_balances.push_back(std::move(inserted.node));
    }
  } catch (...) {
    // Out of memory: the balance is not set.
  }
}

void vespin_set_variable(const char* concept_code, const char* key, const char* value) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    s.variables[joined(concept_code, key)] = text(value);
  } catch (...) {
  }
}

void vespin_reset(void) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  s.balances.clear();
  s.spare_balances.clear();
  s.variables.clear();
  s.log.clear();
  s.log_starts.clear();
  s.logging = true;
}

void vespin_clear_calls(void) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  s.log.clear();
  s.log_starts.clear();
}

void vespin_clear_balances(void) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  // The entries are kept aside, so that setting the next balances (a host
  // sets one per loan) allocates nothing once as many have been set before.
  try {
    s.spare_balances.reserve(s.spare_balances.size() + s.balances.size());
  } catch (...) {
    s.balances.clear();  // out of memory: the entries go
    return;
  }
  while (!s.balances.empty()) s.spare_balances.push_back(s.balances.extract(s.balances.begin()));
}

void vespin_log_calls(int on) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  s.logging = on != 0;
}

size_t vespin_call_count(void) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  return s.log_starts.size();
}

const char* vespin_call(size_t i) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  return i < s.log_starts.size() ? s.log.c_str() + s.log_starts[i] : nullptr;
}

}  // extern "C"
