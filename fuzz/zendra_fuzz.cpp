// SPDX-License-Identifier: Apache-2.0
// Fuzz harness: any bytes in every record buffer and every service answer,
// one ZENDRA call through the C API, and the rules that hold for every input
// checked on what the call leaves behind. The first broken rule is printed and
// aborts the run, so the fuzzer keeps the input.
//
// The input, read front to back (bytes past its end read as zero):
//
//   MSP:RECORD    256  the loan
//   CMP:RECORD    128  the loan class
//   CPR:RECORD    256  the payroll period
//   TNM:RECORD     64  the payroll type
//   RRU:RECORD     16  the head of the trace record (its other bytes are zero)
//   $GLO:TAB_N     21  the queue entry buffer as the host leaves it
//   balance         8  what O_SLDMSP answers for the loan, raw little-endian
//   three answers of VARCPTGEN: "MSP:TpCalcInt" and "MSP:DebugInt" of the
//   interest concept, "Seguro" of the insurance concept; each a length byte
//   and that many bytes, NUL bytes dropped.
//
// Rules checked after the call:
//   - at most two entries, an interest entry (CMP.Cpt_Int cut to 4) only when
//     the interest gate is open, an insurance entry (CMP.Cpt_Seg cut to 4) only
//     when the insurance gate lets a premium through, interest first;
//   - every entry's value finite and above zero, its code followed by a NUL,
//     the code room after the NUL as the buffer held it before that posting,
//     and bytes 5 to 12 as the host left them;
//   - the services asked exactly as each gate allows, in their order;
//   - the loan record changed in MSP.F_Ult_Int and MSP.Per_I only, and only as
//     the interest method by dates fills them in; the class, period and
//     payroll type records unchanged;
//   - no trace record when the interest gate is closed; when there are any,
//     line S1 first and one line per step of the method that ran (nine in all
//     by period, four or six by dates);
//   - the call repeated on the restored buffers with the trace switch answer
//     "0" posts the same entries, leaves the same loan record, writes no trace
//     record and leaves the trace record as it was.
//
// Built with -DZENDRA_FUZZ_WRITE_SEEDS instead, the file is a small program
// that writes the seed corpus (loans of the unit tests) into a directory.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifndef ZENDRA_FUZZ_WRITE_SEEDS
#include "zendra/host.h"
#endif

namespace zendra_fuzz {

// Field offsets, and the rooms of the NUL-terminated texts, by record.
struct Msp {
  static constexpr std::size_t kEmpleado = 0, kEmpleadoRoom = 21;
  static constexpr std::size_t kPrestamo = 21, kPrestamoRoom = 57;
  static constexpr std::size_t kFIniInt = 78;
  static constexpr std::size_t kValor = 82;
  static constexpr std::size_t kPagInteres = 127, kPagInteresRoom = 2;
  static constexpr std::size_t kI = 129;
  static constexpr std::size_t kPerI = 145;
  static constexpr std::size_t kFUltInt = 161;
  static constexpr std::size_t kTasaSeg = 175;
  static constexpr std::size_t kCalendar = 185;
};
struct Cmp {
  static constexpr std::size_t kCodigo = 36, kCodigoRoom = 10;
  static constexpr std::size_t kCptInt = 46, kCptIntRoom = 5;
  static constexpr std::size_t kVlrIExc = 51;
  static constexpr std::size_t kCptSeg = 69, kCptSegRoom = 13;
  static constexpr std::size_t kVlrMinSeg = 82;
};
struct Cpr {
  static constexpr std::size_t kFIni = 203;
  static constexpr std::size_t kFFin = 207;
};
struct Tnm {
  static constexpr std::size_t kFacSegD = 36;
  static constexpr std::size_t kFacSegN = 44;
  static constexpr std::size_t kDiasP = 52;
};
struct TabN {
  static constexpr std::size_t kConcepto = 0, kConceptoRoom = 5;
  static constexpr std::size_t kValor = 13;
};

}  // namespace zendra_fuzz

namespace {

using zendra_fuzz::Cmp;
using zendra_fuzz::Cpr;
using zendra_fuzz::Msp;
using zendra_fuzz::TabN;
using zendra_fuzz::Tnm;

constexpr std::size_t kMspSize = 256;
constexpr std::size_t kCmpSize = 128;
constexpr std::size_t kCprSize = 256;
constexpr std::size_t kTnmSize = 64;
constexpr std::size_t kRruHead = 16;
constexpr std::size_t kEntrySize = 21;

enum Answer { kTpCalcInt, kDebugInt, kSeguro, kAnswers };

// One fuzz input, decoded.
struct Input {
  std::array<unsigned char, kMspSize> msp{};
  std::array<unsigned char, kCmpSize> cmp{};
  std::array<unsigned char, kCprSize> cpr{};
  std::array<unsigned char, kTnmSize> tnm{};
  std::array<unsigned char, kRruHead> rru{};
  std::array<unsigned char, kEntrySize> entry{};
  std::array<unsigned char, 8> balance{};
  std::string answers[kAnswers];
};

// ---- input form -------------------------------------------------------------

// Reads an input front to back; past its end every byte reads as zero.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <std::size_t N>
  void take(std::array<unsigned char, N>& out) {
    for (auto& b : out) b = next();
  }
  // A length byte and that many bytes, NUL bytes dropped.
  std::string answer() {
    std::string out;
    for (unsigned n = next(); n > 0 && pos_ < size_; --n) {
      const unsigned char c = next();
      if (c != 0) out.push_back(static_cast<char>(c));
    }
    return out;
  }

 private:
  unsigned char next() { return pos_ < size_ ? data_[pos_++] : 0; }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

Input decode(const std::uint8_t* data, std::size_t size) {
  Input in;
  Reader r(data, size);
  // Order matters: it is the input layout.
  r.take(in.msp);
  r.take(in.cmp);
  r.take(in.cpr);
  r.take(in.tnm);
  r.take(in.rru);
  r.take(in.entry);
  r.take(in.balance);
  for (auto& a : in.answers) a = r.answer();
  return in;
}

}  // namespace

#ifndef ZENDRA_FUZZ_WRITE_SEEDS

namespace {

constexpr std::size_t kRruSize = 1500;

// ---- byte forms ---------------------------------------------------------------

// The real held little-endian in the 8 bytes at P.
double real_at(const unsigned char* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The signed whole number held little-endian in the 4 bytes at P.
std::int32_t whole_at(const unsigned char* p) {
  const std::uint32_t bits =
      std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(bits);
}

// The characters of a NUL-terminated text of ROOM bytes at P: those before the
// NUL, or the whole room when it holds none.
std::string text_at(const unsigned char* p, std::size_t room) {
  std::size_t n = 0;
  while (n < room && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

// TEXT cut to its first four characters, as a concept code is posted.
std::string cut4(std::string_view text) { return std::string(text.substr(0, 4)); }

// True when the four bytes at P form a calendar date (year 1 or later, month
// 1 to 12, day 1 to the month's last).
bool holds_date(const unsigned char* p) {
  const unsigned day = p[0], month = p[1];
  const unsigned year = p[2] | unsigned{p[3]} << 8;
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1u : 0u);
}

// ---- text rules -------------------------------------------------------------

// Negative, zero or positive as A sorts before, with or after B, by unsigned
// character codes with the shorter text padded with spaces.
int compare(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

bool is_blank(std::string_view text) { return compare(text, "") <= 0; }

// True when TEXT, clipped and upper-cased, is exactly UPPER.
bool reads_upper(std::string_view text, std::string_view upper) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// ---- the rules ---------------------------------------------------------------

// Prints WHAT and aborts when OK is false.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "zendra_fuzz: rule broken: %s\n", what);
  std::abort();
}

// What one call leaves for the host to see.
struct Outcome {
  std::vector<std::array<unsigned char, kEntrySize>> entries;
  std::array<unsigned char, kMspSize> msp{};
  std::array<unsigned char, kCmpSize> cmp{};
  std::array<unsigned char, kCprSize> cpr{};
  std::array<unsigned char, kTnmSize> tnm{};
  std::array<unsigned char, kRruSize> rru{};
  std::size_t trace_records = 0;
  std::string first_trace;  // the first trace record, when there is one
  std::vector<std::string> calls;
};

template <std::size_t N>
void put(const char* symbol, const std::array<unsigned char, N>& bytes) {
  unsigned char* buffer = kordat_buffer(symbol);
  require(buffer && kordat_buffer_size(symbol) >= N, "the host data module has every buffer");
  std::memset(buffer, 0, kordat_buffer_size(symbol));
  std::memcpy(buffer, bytes.data(), N);
}

template <std::size_t N>
void get(const char* symbol, std::array<unsigned char, N>& bytes) {
  std::memcpy(bytes.data(), kordat_buffer(symbol), N);
}

// Fills the host with IN (the trace switch answer being DEBUG), calls ZENDRA
// once and returns what it left.
Outcome call(const Input& in, const std::string& debug) {
  put(KORDAT_MSP_RECORD, in.msp);
  put(KORDAT_CMP_RECORD, in.cmp);
  put(KORDAT_CPR_RECORD, in.cpr);
  put(KORDAT_TNM_RECORD, in.tnm);
  put(KORDAT_RRU_RECORD, in.rru);
  put(KORDAT_QUEUE_ENTRY, in.entry);
  kordat_queue_clear();
  kordat_trace_clear();
  vespin_reset();
  const std::string codigo = text_at(in.cmp.data() + Cmp::kCodigo, Cmp::kCodigoRoom);
  const std::string prestamo = text_at(in.msp.data() + Msp::kPrestamo, Msp::kPrestamoRoom);
  const std::string cpt_int = text_at(in.cmp.data() + Cmp::kCptInt, Cmp::kCptIntRoom);
  const std::string cpt_seg = text_at(in.cmp.data() + Cmp::kCptSeg, Cmp::kCptSegRoom);
  vespin_set_balance(codigo.c_str(), prestamo.c_str(), real_at(in.balance.data()));
  vespin_set_variable(cpt_int.c_str(), "MSP:TpCalcInt", in.answers[kTpCalcInt].c_str());
  vespin_set_variable(cpt_int.c_str(), "MSP:DebugInt", debug.c_str());
  vespin_set_variable(cpt_seg.c_str(), "Seguro", in.answers[kSeguro].c_str());

  ZENDRA();

  Outcome out;
  for (std::size_t i = 0; i < kordat_queue_count(); ++i) {
    auto& e = out.entries.emplace_back();
    std::memcpy(e.data(), kordat_queue_entry(i), kEntrySize);
  }
  get(KORDAT_MSP_RECORD, out.msp);
  get(KORDAT_CMP_RECORD, out.cmp);
  get(KORDAT_CPR_RECORD, out.cpr);
  get(KORDAT_TNM_RECORD, out.tnm);
  get(KORDAT_RRU_RECORD, out.rru);
  out.trace_records = kordat_trace_count();
  if (out.trace_records > 0) out.first_trace.assign(reinterpret_cast<const char*>(kordat_trace_record(0)), kRruSize);
  for (std::size_t i = 0; i < vespin_call_count(); ++i) out.calls.emplace_back(vespin_call(i));
  return out;
}

template <std::size_t N>
bool same(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b) {
  return std::memcmp(a.data(), b.data(), N) == 0;
}

bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

void check(const Input& in, const Outcome& out) {
  const unsigned char* msp = in.msp.data();
  const unsigned char* cmp = in.cmp.data();
  const std::string cpt_int = text_at(cmp + Cmp::kCptInt, Cmp::kCptIntRoom);
  const std::string cpt_seg = text_at(cmp + Cmp::kCptSeg, Cmp::kCptSegRoom);
  const std::string pag = text_at(msp + Msp::kPagInteres, Msp::kPagInteresRoom);
  const double balance = real_at(in.balance.data());

  // The gates, as the deduction run and the insurance computation open them.
  const bool interest_runs = !is_blank(cpt_int) && (compare(pag, "A") == 0 || compare(pag, "V") == 0);
  const bool by_dates = interest_runs && !reads_upper(cut4(in.answers[kTpCalcInt]), "N");
  const bool insurance_runs = !is_blank(cpt_seg) && real_at(msp + Msp::kTasaSeg) > 0 &&
                              real_at(msp + Msp::kValor) > real_at(cmp + Cmp::kVlrMinSeg);
  const bool insurance_can_post = insurance_runs && balance > 0;

  // Entries.
  const std::string int_code = cut4(cpt_int);
  const std::string seg_code = cut4(cpt_seg);
  require(out.entries.size() <= 2, "at most two entries");
  std::vector<std::string> codes;
  const unsigned char* buffer_before = in.entry.data();  // as the host, then each posting, left it
  for (const auto& e : out.entries) {
    const double value = real_at(e.data() + TabN::kValor);
    require(std::isfinite(value) && value > 0, "every entry's value is finite and above zero");
    const std::string code = text_at(e.data() + TabN::kConcepto, TabN::kConceptoRoom);
    require(code.size() <= 4, "the entry's code is followed by a NUL");
    for (std::size_t i = code.size() + 1; i < TabN::kConceptoRoom; ++i) {
      require(e[i] == buffer_before[i], "the code room after the NUL is as the buffer held it");
    }
    buffer_before = e.data();
    require(same_bytes(e.data() + 5, in.entry.data() + 5, 8), "bytes 5 to 12 are as the buffer held them");
    codes.push_back(code);
  }
  if (codes.size() == 2) {
    require(interest_runs && insurance_can_post, "two entries only when both deductions run");
    require(codes[0] == int_code && codes[1] == seg_code, "the interest entry, then the insurance entry");
  } else if (codes.size() == 1) {
    require((interest_runs && codes[0] == int_code) || (insurance_can_post && codes[0] == seg_code),
            "an entry carries the code of a deduction that ran");
  }
  // The interest is posted as its method rounded it, to whole units.
  const bool first_is_interest =
      codes.size() == 2 || (codes.size() == 1 && (!insurance_can_post || codes[0] != seg_code));
  if (first_is_interest) {
    const double interest = real_at(out.entries[0].data() + TabN::kValor);
    require(std::trunc(interest) == interest, "the interest entry is in whole units");
  }

  // Services, in their order, each only when its gate lets it run.
  std::vector<std::string> calls;
  const std::string codigo = text_at(cmp + Cmp::kCodigo, Cmp::kCodigoRoom);
  const std::string prestamo = text_at(msp + Msp::kPrestamo, Msp::kPrestamoRoom);
  const std::string balance_call = "O_SLDMSP|" + codigo + "|" + prestamo + "|0|0|1";
  if (interest_runs) {
    calls.push_back("VARCPTGEN|MSP:TpCalcInt|No|No|" + cpt_int + "|0");
    calls.push_back("VARCPTGEN|MSP:DebugInt|No|No|" + cpt_int + "|0");
    calls.push_back(balance_call);
  }
  if (insurance_runs) {
    calls.push_back(balance_call);
    calls.push_back("VARCPTGEN|Seguro|No|No|" + cpt_seg + "|0");
  }
  require(out.calls == calls, "the services are asked exactly as the gates allow, in order");

  // The loan record: only the two fields the method by dates fills in.
  for (std::size_t i = 0; i < kMspSize; ++i) {
    const bool fillable = (i >= Msp::kPerI && i < Msp::kPerI + 4) || (i >= Msp::kFUltInt && i < Msp::kFUltInt + 4);
    if (!fillable) require(out.msp[i] == in.msp[i], "the loan record changes only in F_Ult_Int and Per_I");
  }
  if (by_dates && !holds_date(msp + Msp::kFUltInt)) {
    // An empty last interest date takes the interest start date (none when
    // that holds no date either).
    static constexpr unsigned char kNoDate[4] = {};
    const unsigned char* expected = holds_date(msp + Msp::kFIniInt) ? msp + Msp::kFIniInt : kNoDate;
    require(same_bytes(out.msp.data() + Msp::kFUltInt, expected, 4), "an empty F_Ult_Int takes F_Ini_Int");
  } else {
    require(same_bytes(out.msp.data() + Msp::kFUltInt, msp + Msp::kFUltInt, 4),
            "F_Ult_Int is filled in only when empty");
  }
  if (!by_dates || whole_at(msp + Msp::kPerI) != 0) {
    require(same_bytes(out.msp.data() + Msp::kPerI, msp + Msp::kPerI, 4), "Per_I is filled in only when 0");
  }
  require(same(out.cmp, in.cmp), "the loan-class record is unchanged");
  require(same(out.cpr, in.cpr), "the period record is unchanged");
  require(same(out.tnm, in.tnm), "the payroll type record is unchanged");

  // Trace records.
  require(out.trace_records <= 9, "at most nine trace records");
  require(interest_runs || out.trace_records == 0, "no trace record without the interest computation");
  if (out.trace_records > 0) {
    // Line S1 and then one line per step: eight by period; by dates three
    // when no interest is due, five otherwise.
    require(by_dates ? out.trace_records == 4 || out.trace_records == 6 : out.trace_records == 9,
            "one trace line per step of the method that ran");
    std::string s1 = " MSP:EMPLEADO " + text_at(msp + Msp::kEmpleado, Msp::kEmpleadoRoom) + " LOC:TpCalcInt " +
                     cut4(in.answers[kTpCalcInt]);
    s1.resize(kRruSize, ' ');
    require(out.first_trace == s1, "the first trace line is S1, padded with spaces");
  }
}

// The call again on the restored buffers with the trace switch off.
void check_switch_off(const Input& in, const Outcome& on) {
  const Outcome off = call(in, "0");
  require(off.entries == on.entries, "the same entries with the trace switch off");
  require(same(off.msp, on.msp), "the same loan record with the trace switch off");
  require(off.trace_records == 0, "no trace record with the trace switch off");
  std::array<unsigned char, kRruSize> rru{};
  std::memcpy(rru.data(), in.rru.data(), kRruHead);
  require(same(off.rru, rru), "the trace record is untouched with the trace switch off");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = decode(data, size);
  const Outcome out = call(in, in.answers[kDebugInt]);
  check(in, out);
  check_switch_off(in, out);
  return 0;
}

#else  // ZENDRA_FUZZ_WRITE_SEEDS

namespace {

// An input being built from a unit test's loan.
class Seed {
 public:
  template <std::size_t N>
  Seed& text(std::array<unsigned char, N>& record, std::size_t at, std::string_view t) {
    std::memcpy(record.data() + at, t.data(), t.size());
    return *this;
  }
  Seed& answer(Answer which, std::string_view value) {
    in.answers[which] = std::string(value);
    return *this;
  }
  template <std::size_t N>
  static void real(std::array<unsigned char, N>& record, std::size_t at, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i) record[at + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  template <std::size_t N>
  static void date(std::array<unsigned char, N>& record, std::size_t at, unsigned year, unsigned month, unsigned day) {
    record[at] = static_cast<unsigned char>(day);
    record[at + 1] = static_cast<unsigned char>(month);
    record[at + 2] = static_cast<unsigned char>(year & 0xFF);
    record[at + 3] = static_cast<unsigned char>(year >> 8);
  }

  // The input bytes, in the layout LLVMFuzzerTestOneInput reads.
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out;
    auto add = [&](const auto& a) { out.insert(out.end(), a.begin(), a.end()); };
    // Order matters: it is the input layout.
    add(in.msp);
    add(in.cmp);
    add(in.cpr);
    add(in.tnm);
    add(in.rru);
    add(in.entry);
    add(in.balance);
    for (const auto& a : in.answers) {
      out.push_back(static_cast<unsigned char>(a.size()));
      add(a);
    }
    return out;
  }

  Input in;
};

// The insured loan of the deduction run and insurance tests: value 500, rate
// 3, class K1, concept SEG, a 20-day period in June 2026, payroll type of 30
// days with factors 2 and 1, balance 900; interest concept INT.
Seed insured_loan() {
  Seed s;
  s.text(s.in.msp, Msp::kEmpleado, "E1").text(s.in.msp, Msp::kPrestamo, "L1");
  Seed::real(s.in.msp, Msp::kValor, 500);
  Seed::real(s.in.msp, Msp::kTasaSeg, 3);
  s.text(s.in.cmp, Cmp::kCodigo, "K1").text(s.in.cmp, Cmp::kCptSeg, "SEG");
  Seed::date(s.in.cpr, Cpr::kFIni, 2026, 6, 1);
  Seed::date(s.in.cpr, Cpr::kFFin, 2026, 6, 20);
  Seed::real(s.in.tnm, Tnm::kDiasP, 30);
  Seed::real(s.in.tnm, Tnm::kFacSegN, 2);
  Seed::real(s.in.tnm, Tnm::kFacSegD, 1);
  Seed::real(s.in.balance, 0, 900);
  return s;
}

// The interest loan of the interest tests: rate 24, balance 10000, interest
// concept INT, trace on.
Seed interest_loan(std::string_view calendar, std::string_view tp_calc_int) {
  Seed s;
  s.text(s.in.msp, Msp::kEmpleado, "123").text(s.in.msp, Msp::kPrestamo, "P-77").text(s.in.msp, Msp::kPagInteres, "A");
  s.text(s.in.msp, Msp::kCalendar, calendar);
  Seed::real(s.in.msp, Msp::kI, 24);
  s.text(s.in.cmp, Cmp::kCodigo, "K1").text(s.in.cmp, Cmp::kCptInt, "INT");
  Seed::real(s.in.balance, 0, 10000);
  s.answer(kTpCalcInt, tp_calc_int).answer(kDebugInt, "1");
  return s;
}

std::vector<std::pair<std::string, Seed>> seeds() {
  std::vector<std::pair<std::string, Seed>> out;

  out.emplace_back("insurance", insured_loan());

  Seed on_balance = insured_loan();
  on_balance.answer(kSeguro, "s  ");
  on_balance.text(on_balance.in.cmp, Cmp::kCptInt, "INT").text(on_balance.in.msp, Msp::kPagInteres, "V");
  on_balance.answer(kTpCalcInt, "N").answer(kDebugInt, "257");
  Seed::real(on_balance.in.msp, Msp::kI, 24);  // by period: interest 12 on the balance of 900
  for (std::size_t i = 5; i < 13; ++i) on_balance.in.entry[i] = static_cast<unsigned char>(0xC0 + i);
  out.emplace_back("both_deductions", on_balance);

  // By period: a 15-day period capped at 15 days, calendar J (interest 99).
  Seed period = interest_loan("J", "N");
  Seed::date(period.in.cpr, Cpr::kFIni, 2026, 1, 1);
  Seed::date(period.in.cpr, Cpr::kFFin, 2026, 1, 15);
  Seed::real(period.in.tnm, Tnm::kDiasP, 15);
  out.emplace_back("by_period", period);

  // By period on calendar C: a 31-day period counts the payroll type's 30.
  Seed fixed = interest_loan("C", "n");
  Seed::date(fixed.in.cpr, Cpr::kFIni, 2026, 1, 1);
  Seed::date(fixed.in.cpr, Cpr::kFFin, 2026, 1, 31);
  Seed::real(fixed.in.tnm, Tnm::kDiasP, 30);
  out.emplace_back("by_period_C", fixed);

  // By dates: last interest 31 January, period 30, 1 to 28 February 2025
  // with 30 days (interest 184 on calendar J, 180 otherwise).
  for (const char* calendar : {"J", "C"}) {
    Seed dates = interest_loan(calendar, "");
    Seed::date(dates.in.msp, Msp::kFUltInt, 2025, 1, 31);
    dates.in.msp[Msp::kPerI] = 30;
    Seed::date(dates.in.cpr, Cpr::kFIni, 2025, 2, 1);
    Seed::date(dates.in.cpr, Cpr::kFFin, 2025, 2, 28);
    Seed::real(dates.in.tnm, Tnm::kDiasP, 30);
    out.emplace_back(std::string("by_dates_") + calendar, dates);
  }

  // By dates, payment mode V, nothing filled in yet: the interest start
  // date and the period's days fill the loan's empty fields.
  Seed fill = interest_loan("", "D");
  fill.text(fill.in.msp, Msp::kPagInteres, "V");
  Seed::real(fill.in.msp, Msp::kValor, 900);
  Seed::date(fill.in.msp, Msp::kFIniInt, 2025, 12, 1);
  Seed::real(fill.in.cmp, Cmp::kVlrIExc, 100);
  Seed::date(fill.in.cpr, Cpr::kFIni, 2026, 1, 1);
  Seed::date(fill.in.cpr, Cpr::kFFin, 2026, 1, 31);
  Seed::real(fill.in.tnm, Tnm::kDiasP, 30);
  out.emplace_back("by_dates_fill_in", fill);
  return out;
}

}  // namespace

// Writes the seed corpus into the directory named by the first argument.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const auto& [name, seed] : seeds()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const auto bytes = seed.bytes();
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    // Decoding the seed gives back what was written.
    const Input back = decode(bytes.data(), bytes.size());
    if (back.answers[kTpCalcInt] != seed.in.answers[kTpCalcInt] || back.msp != seed.in.msp) {
      std::fprintf(stderr, "seed %s does not read back\n", name.c_str());
      return 1;
    }
  }
  return 0;
}

#endif
