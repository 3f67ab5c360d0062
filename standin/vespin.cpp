// SPDX-License-Identifier: Apache-2.0
// Stand-in payroll function library: the balance and concept-variable
// services, answering from tables the host fills, with a log of every call.
//
// Balances are kept per (loan-class code, loan number) and variables per
// (concept, key); an unknown balance answers 0 and an unknown variable "".
// A lookup hashes and compares the two texts where they lie, with no copy;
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

// A lookup's key: the two texts where they lie, never joined into a copy.
struct KeyParts {
  std::string_view outer;
  std::string_view inner;
};

// The two texts of a stored key, OUTER then a NUL then INNER (no C text
// holds a NUL, so the first one parts them).
KeyParts parts_of(std::string_view key) noexcept {
  const std::size_t nul = key.find('\0');
  if (nul == std::string_view::npos) return {key, {}};
  return {key.substr(0, nul), key.substr(nul + 1)};
}

// The eight bytes of S at I, as one number.
std::uint64_t chunk_at(std::string_view s, std::size_t i) noexcept {
  std::uint64_t chunk;
  std::memcpy(&chunk, s.data() + i, sizeof chunk);
  return chunk;
}

// The bytes of S from I on, fewer than eight, as one number (0 when none):
// read by loads of fixed size that may overlap (from I to the end when the
// text is long enough, else two halves or three single bytes), as a copy of
// a length known only at run time would be a call.
std::uint64_t tail_at(std::string_view s, std::size_t i) noexcept {
  const std::size_t n = s.size() - i;
  if (n == 0) return 0;
  if (s.size() >= 8) return chunk_at(s, s.size() - 8);
  const char* p = s.data() + i;
  if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    return (std::uint64_t{last} << 32) | first;
  }
  const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])}; };
  return (byte(n - 1) << 16) | (byte(n / 2) << 8) | byte(0);
}

// A cheap hash of a short text, mixed into H: eight bytes at a time, each
// mixed in by a multiplication (texts are a few to a few dozen bytes).
std::uint64_t mix_text(std::uint64_t h, std::string_view s) noexcept {
  h ^= s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) h = (h ^ chunk_at(s, i)) * 0xFF51AFD7ED558CCDu;
  if (i < s.size()) h = (h ^ tail_at(s, i)) * 0xFF51AFD7ED558CCDu;
  return h;
}

// True when A and B, of the same length, hold the same bytes: eight at a
// time, then the rest.
bool same_bytes(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (chunk_at(a, i) != chunk_at(b, i)) return false;
  }
  return tail_at(a, i) == tail_at(b, i);
}

// The hash of a key, the same for a stored key and for its two texts.
struct Hash {
  using is_transparent = void;
  std::size_t operator()(KeyParts k) const noexcept {
    const std::uint64_t h = mix_text(mix_text(0x9E3779B97F4A7C15u, k.outer), k.inner);
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  std::size_t operator()(std::string_view key) const noexcept { return (*this)(parts_of(key)); }
};

// A stored key equals the two texts that join into it.
struct KeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(KeyParts k, std::string_view key) const noexcept {
    return key.size() == k.outer.size() + 1 + k.inner.size() && key[k.outer.size()] == '\0' &&
           same_bytes(k.outer, key.substr(0, k.outer.size())) && same_bytes(k.inner, key.substr(k.outer.size() + 1));
  }
  bool operator()(std::string_view key, KeyParts k) const noexcept { return (*this)(k, key); }
};

// One table per service, keyed by the two texts joined by a NUL (which no C
// text holds, so every pair of texts has a key of its own).
template <class Value>
using Table = std::unordered_map<std::string, Value, Hash, KeyEqual>;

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
  const auto found = s.balances.find(KeyParts{text(codigo), text(prestamo)});
  return found == s.balances.end() ? 0.0 : found->second;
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
  const auto found = s.variables.find(KeyParts{text(concept_code), text(key)});
  if (found != s.variables.end()) value = found->second;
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
