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
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "spin_lock.h"
#include "zendra/host.h"

namespace {

// The eight bytes of S at I, as one number.
[[gnu::always_inline]] inline std::uint64_t chunk_at(std::string_view s, std::size_t i) noexcept {
  std::uint64_t chunk;
  std::memcpy(&chunk, s.data() + i, sizeof chunk);
  return chunk;
}

// The bytes of S from I on, fewer than eight, as one number (0 when none):
// read by loads of fixed size that may overlap (from I to the end when the
// text is long enough, else two halves or three single bytes), as a copy of
// a length known only at run time would be a call.
[[gnu::always_inline]] inline std::uint64_t tail_at(std::string_view s, std::size_t i) noexcept {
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

constexpr std::uint64_t kMix = 0xFF51AFD7ED558CCDu;

// A cheap hash of a short text, mixed into H: eight bytes at a time, each
// mixed in by a multiplication (texts are a few to a few dozen bytes). The
// high bits of the result depend on every byte; the low bits do not.
[[gnu::always_inline]] inline std::uint64_t mix_text(std::uint64_t h, std::string_view s) noexcept {
  h = (h ^ s.size()) * kMix;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) h = (h ^ chunk_at(s, i)) * kMix;
  if (i < s.size()) h = (h ^ tail_at(s, i)) * kMix;
  return h;
}

// True when A and B, of the same length, hold the same bytes: eight at a
// time, then the rest.
[[gnu::always_inline]] inline bool same_bytes(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (chunk_at(a, i) != chunk_at(b, i)) return false;
  }
  const std::size_t n = a.size() - i;
  if (n == 0) return true;
  if (a.size() >= 8) return chunk_at(a, a.size() - 8) == chunk_at(b, a.size() - 8);
  // A short text: its first and last four bytes, or its first, middle and
  // last byte, which cover it.
  const char* p = a.data() + i;
  const char* q = b.data() + i;
  if (n >= 4) {
    std::uint32_t x[2];
    std::uint32_t y[2];
    std::memcpy(&x[0], p, 4);
    std::memcpy(&x[1], p + n - 4, 4);
    std::memcpy(&y[0], q, 4);
    std::memcpy(&y[1], q + n - 4, 4);
    return x[0] == y[0] && x[1] == y[1];
  }
  return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
}

// A table keyed by two texts, OUTER and INNER, found where they lie with no
// copy made. Open addressing in a power-of-two array of slots, at most half
// full; each slot keeps its key's hash, so a probe compares texts only when
// the hashes agree. A slot's place is taken from the hash's high bits.
template <class Value>
class Table {
 public:
  // At most this many entries are found without the hash.
  static constexpr std::size_t kScanned = 8;

  // The value under (OUTER, INNER), or nullptr. A table of a few entries
  // (a host's variables, the balances of the loan it runs) is looked through
  // in the order they came, which costs less than the hash.
  const Value* find(std::string_view outer, std::string_view inner) const noexcept {
    if (used_.size() <= kScanned) {
      for (const std::size_t i : used_) {
        if (slots_[i].holds(outer, inner)) return &slots_[i].value;
      }
      return nullptr;
    }
    const std::uint64_t h = hash_of(outer, inner);
    for (std::size_t i = h >> shift_;; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.hash == h && slot.holds(outer, inner)) return &slot.value;
    }
  }

  // The value under (OUTER, INNER), made when new (then a default Value).
  // May throw std::bad_alloc, leaving the table as it was.
  Value& operator()(std::string_view outer, std::string_view inner) {
    if (2 * (used_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = hash_of(outer, inner);
    std::size_t i = h >> shift_;
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (!slot.used) break;
      if (slot.hash == h && slot.holds(outer, inner)) return slot.value;
    }
    Slot& slot = slots_[i];
    used_.push_back(i);  // first, so that a failure leaves the slot unused
    try {
      // The key takes the room the slot's last key left (nothing allocated
      // when it is large enough).
      slot.key.assign(outer);
      slot.key.append(inner);
    } catch (...) {
      used_.pop_back();
      throw;
    }
    slot.outer_size = outer.size();
    slot.hash = h;
    slot.value = Value();
    slot.used = true;
    return slot.value;
  }

  // Forgets every entry; the slots and the room of their keys stay, so that
  // as many entries set again allocate nothing.
  void forget() noexcept {
    for (const std::size_t i : used_) slots_[i].used = false;
    used_.clear();
  }

  // Forgets every entry and gives back its memory.
  void clear() noexcept {
    slots_.clear();
    slots_.shrink_to_fit();
    used_.clear();
    used_.shrink_to_fit();
    shift_ = 64;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t outer_size = 0;  // OUTER is key's first bytes, INNER the rest
    std::string key;
    Value value{};
    bool used = false;

    bool holds(std::string_view outer, std::string_view inner) const noexcept {
      return outer_size == outer.size() && key.size() == outer.size() + inner.size() &&
             same_bytes(outer, {key.data(), outer.size()}) &&
             same_bytes(inner, {key.data() + outer.size(), inner.size()});
    }
  };

  static std::uint64_t hash_of(std::string_view outer, std::string_view inner) noexcept {
    return mix_text(mix_text(0x9E3779B97F4A7C15u, outer), inner);
  }

  // Twice the slots (at least 8), every entry moved to its place there.
  void grow() {
    std::vector<Slot> bigger(slots_.empty() ? 8 : 2 * slots_.size());
    std::vector<std::size_t> places;
    places.reserve(bigger.size() / 2);
    const int shift = 64 - std::countr_zero(bigger.size());
    for (const std::size_t from : used_) {
      Slot& slot = slots_[from];
      std::size_t i = slot.hash >> shift;
      while (bigger[i].used) i = (i + 1) & (bigger.size() - 1);
      bigger[i] = std::move(slot);
      places.push_back(i);
    }
    slots_ = std::move(bigger);
    used_ = std::move(places);
    shift_ = shift;
  }

  std::vector<Slot> slots_;        // a power of two of them, or none
  std::vector<std::size_t> used_;  // the slots in use, in the order they were taken
  int shift_ = 64;                 // a hash's place: its top log2(slots) bits
};

struct Services {
  zendra::standin::SpinLock lock;
  Table<double> balances;               // codigo, prestamo -> balance
  Table<std::string> variables;         // concept, key -> value
  std::string log;                      // calls, each ended by a NUL
  std::vector<std::size_t> log_starts;  // where each call begins in log
  bool logging = true;                  // calls are logged
};

Services the_services;

Services& services() { return the_services; }

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Appends one call to the log: NAME and each argument, joined by "|". Kept
// out of the services' code, which a host with the log off runs lean.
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

// The calling thread's copy of VALUE, a VARCPTGEN answer too long for its
// short buffer.
[[gnu::noinline]] const char* long_answer(std::string_view value) noexcept {
  thread_local std::string answer;
  try {
    answer.assign(value);
  } catch (...) {
    answer.clear();
  }
  return answer.c_str();  // NOLINT(clang-analyzer-cplusplus.InnerPointer)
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
  const double* found = s.balances.find(text(codigo), text(prestamo));
  return found ? *found : 0.0;
}

const char* VARCPTGEN(const char* key, const char* a, const char* b, const char* concept_code, unsigned char opt) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    if (s.logging) log_call(s, "VARCPTGEN", key, a, b, concept_code, opt);
  } catch (...) {
    // Out of memory: the call goes unlogged.
  }
  const std::string* found = s.variables.find(text(concept_code), text(key));
  const std::string_view value = found ? std::string_view(*found) : std::string_view();
  // The answer is the calling thread's copy, which lives until the thread
  // ends, past any caller's use: a short one in a plain buffer, a longer one
  // in a string of the thread's.
  if (value.size() < sizeof short_answer) {
    char* answer = short_answer;
    // The thread's buffer is found once: hidden from the compiler, which
    // would otherwise ask for its address at each use.
    asm("" : "+r"(answer));
    // An unset variable's view has no bytes at all (a null data pointer).
    if (!value.empty()) std::memcpy(answer, value.data(), value.size());
    answer[value.size()] = '\0';
    return answer;
  }
  return long_answer(value);
}

void vespin_set_balance(const char* codigo, const char* prestamo, double balance) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    s.balances(text(codigo), text(prestamo)) = balance;
  } catch (...) {
    // Out of memory: the balance is not set.
  }
}

void vespin_set_variable(const char* concept_code, const char* key, const char* value) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  try {
    s.variables(text(concept_code), text(key)) = text(value);
  } catch (...) {
  }
}

void vespin_reset(void) {
  Services& s = services();
  const std::lock_guard<zendra::standin::SpinLock> guard(s.lock);
  s.balances.clear();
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
  // The slots and their keys' room stay, so that setting the next balances
  // (a host sets one per loan) allocates nothing once as many have been set
  // before.
  s.balances.forget();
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
