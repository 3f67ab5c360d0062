// Stand-in payroll function library: the balance and concept-variable
// services, answering from tables the host fills, with a log of every call.
//
// Balances are kept per (loan-class code, loan number) and variables per
// (concept, key); an unknown balance answers 0 and an unknown variable "".
// Lookups take the caller's texts as they are (no copy, no allocation). The
// tables and the log are one for the process and guarded by a lock; the text
// VARCPTGEN returns is the calling thread's own copy.
#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zendra/host.h"

namespace {

struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class Value>
using Table = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;

struct Services {
  std::mutex lock;
  Table<Table<double>> balances;        // codigo -> prestamo -> balance
  Table<Table<std::string>> variables;  // concept -> key -> value
  std::string log;                      // calls, each ended by a NUL
  std::vector<std::size_t> log_starts;  // where each call begins in log
  bool logging = true;                  // calls are logged
};

Services& services() {
  static Services s;
  return s;
}

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Appends one call to the log: NAME and each argument, joined by "|".
template <class... Args>
void log_call(Services& s, std::string_view name, const Args&... args) {
  if (!s.logging) return;
  s.log_starts.push_back(s.log.size());
  s.log.append(name);
  auto add = [&](const auto& arg) {
    s.log.push_back('|');
    if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, unsigned char>) {
      char digits[4];
      const auto end = std::to_chars(digits, digits + sizeof digits, unsigned{arg}).ptr;
      s.log.append(digits, end);
    } else {
      s.log.append(arg);
    }
  };
  (add(args), ...);
  s.log.push_back('\0');
}

template <class Value>
const Value* find(const Table<Table<Value>>& table, std::string_view outer, std::string_view inner) {
  const auto o = table.find(outer);
  if (o == table.end()) return nullptr;
  const auto i = o->second.find(inner);
  return i == o->second.end() ? nullptr : &i->second;
}

}  // namespace

extern "C" {

double O_SLDMSP(const char* codigo, const char* prestamo, unsigned char opt1, unsigned char opt2, unsigned char opt3) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  try {
    log_call(s, "O_SLDMSP", text(codigo), text(prestamo), opt1, opt2, opt3);
  } catch (...) {
    // Out of memory: the call goes unlogged.
  }
  const double* balance = find(s.balances, text(codigo), text(prestamo));
  return balance ? *balance : 0.0;
}

const char* VARCPTGEN(const char* key, const char* a, const char* b, const char* concept_code, unsigned char opt) {
  thread_local std::string answer;
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  try {
    log_call(s, "VARCPTGEN", text(key), text(a), text(b), text(concept_code), opt);
    const std::string* value = find(s.variables, text(concept_code), text(key));
    answer.assign(value ? *value : std::string_view());
  } catch (...) {
    answer.clear();
  }
  // The thread's answer lives until the thread ends, past any caller's use.
  return answer.c_str();  // NOLINT(clang-analyzer-cplusplus.InnerPointer)
}

void vespin_set_balance(const char* codigo, const char* prestamo, double balance) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  try {
    s.balances[std::string(text(codigo))][std::string(text(prestamo))] = balance;
  } catch (...) {
  }
}

void vespin_set_variable(const char* concept_code, const char* key, const char* value) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  try {
    s.variables[std::string(text(concept_code))][std::string(text(key))] = text(value);
  } catch (...) {
  }
}

void vespin_reset(void) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.balances.clear();
  s.variables.clear();
  s.log.clear();
  s.log_starts.clear();
  s.logging = true;
}

void vespin_clear_calls(void) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.log.clear();
  s.log_starts.clear();
}

void vespin_clear_balances(void) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  // The loan-class entries stay (a host has few classes), so that setting the
  // next balance of a class allocates no more than its loan's entry.
  for (auto& entry : s.balances) entry.second.clear();
}

void vespin_log_calls(int on) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.logging = on != 0;
}

size_t vespin_call_count(void) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  return s.log_starts.size();
}

const char* vespin_call(size_t i) {
  Services& s = services();
  const std::lock_guard<std::mutex> guard(s.lock);
  return i < s.log_starts.size() ? s.log.c_str() + s.log_starts[i] : nullptr;
}

}  // extern "C"
