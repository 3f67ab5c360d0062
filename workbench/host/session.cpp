// SPDX-License-Identifier: Apache-2.0
// Filling the host's buffers, calling ZENDRA, reading what it left.
//
// Each record is filled from its row's column table: every column that is a
// field of the record goes to the field's offset in the field's form. Texts
// go in whole (the book holds them to their rooms) with a NUL after them;
// reals, whole numbers and dates in the host's own field types. The bytes
// between the fields, and the queue entry buffer's own bytes (5 to 12), stay
// as the host left them: zero.
#include "workbench/host/session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "workbench/text/error.h"
#include "zendra/host.h"
#include "zendra/rules.hpp"
#include "zendra/runtime.hpp"

namespace zendra::workbench {
namespace {

// The buffer exported under SYMBOL, of at least SIZE bytes; its size in
// HELD.
unsigned char* buffer(const char* symbol, std::size_t size, std::size_t& held) {
  held = kordat_buffer_size(symbol);
  if (held < size) failed(std::string("the host data module lacks ") + symbol);
  return kordat_buffer(symbol);
}

// Writes ROW's columns that are fields of a record into RECORD, each at its
// offset in its form.
template <class Row, std::size_t N>
void fill(unsigned char* record, const std::array<Column<Row>, N>& columns, const Row& row) noexcept {
  for (const Column<Row>& c : columns) {
    if (c.room == 0) continue;  // the book's own column
    unsigned char* at = record + c.offset;
    switch (c.form) {
      case Form::kText: {
        const std::string& text = row.*c.text;
        const std::size_t n = std::min(text.size(), c.room - 1);
        std::memcpy(at, text.data(), n);
        at[n] = '\0';
        break;
      }
      case Form::kFixed: {
        const std::string& text = row.*c.text;
        const std::size_t n = std::min(text.size(), c.room);
        std::memcpy(at, text.data(), n);
        std::memset(at + n, ' ', c.room - n);
        break;
      }
      case Form::kReal: runtime::store_real_field(at, row.*c.real); break;
      case Form::kWhole: runtime::store_whole_field(at, row.*c.whole); break;
      case Form::kDate: runtime::store_date_field(at, row.*c.whole); break;
    }
  }
}

// The bytes at the offset of field NAME of a loan record.
constexpr std::size_t msp_offset(std::string_view name) { return fields::find(fields::kMsp, name)->offset; }
constexpr std::size_t kF_Ult_Int = msp_offset("F_Ult_Int");
constexpr std::size_t kPer_I = msp_offset("Per_I");
constexpr std::size_t kConcepto = fields::find(fields::kTabN, "Concepto")->offset;
constexpr std::size_t kConceptoRoom = fields::find(fields::kTabN, "Concepto")->room;
constexpr std::size_t kValor = fields::find(fields::kTabN, "Valor")->offset;
constexpr std::size_t kCodigo = fields::find(fields::kCmp, "CODIGO")->offset;

// The text of a TEXT field of ROOM bytes at FIELD: up to its NUL, or all of
// its bytes when it has none.
std::string_view text_at(const unsigned char* field, std::size_t room) {
  const auto* begin = reinterpret_cast<const char*>(field);
  const void* nul = std::memchr(begin, '\0', room);
  return {begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : room};
}

void zero(const char* symbol) { std::memset(kordat_buffer(symbol), 0, kordat_buffer_size(symbol)); }

// RECORD without the spaces that pad it: eight bytes at a time from the end,
// as a trace line is mostly padding.
std::string_view unpadded(std::string_view record) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  std::size_t n = record.size();
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, record.data() + n - 8, 8);
    if (word != kSpaces) break;
    n -= 8;
  }
  while (n > 0 && record[n - 1] == ' ') --n;
  return record.substr(0, n);
}

}  // namespace

ClassRecord class_record(const LoanClass& c) {
  ClassRecord record{};
  fill(record.data(), kClassColumns, c);
  return record;
}

HostSession::HostSession(const Period& period, const PayrollType& type, const std::vector<LoanClass>& classes,
                         const std::vector<ConceptVariable>& variables) {
  for (const char* symbol : {KORDAT_MSP_RECORD, KORDAT_CMP_RECORD, KORDAT_CPR_RECORD, KORDAT_TNM_RECORD,
                             KORDAT_RRU_RECORD, KORDAT_QUEUE_ENTRY}) {
    if (!kordat_buffer(symbol)) failed(std::string("the host data module lacks ") + symbol);
    zero(symbol);
  }
  kordat_queue_clear();
  kordat_trace_clear();
  vespin_reset();
  vespin_log_calls(0);

  msp_ = buffer(KORDAT_MSP_RECORD, ZENDRA_MSP_SIZE, msp_size_);
  cmp_ = buffer(KORDAT_CMP_RECORD, ZENDRA_CMP_SIZE, cmp_size_);
  set_period(period);
  std::size_t size = 0;
  fill(buffer(KORDAT_TNM_RECORD, ZENDRA_TNM_SIZE, size), kPayrollTypeColumns, type);

  for (const auto& c : classes) {
    classes_.emplace(c.CODIGO, BookClass{class_record(c), c});
    interest_concepts_.push_back(c.Cpt_Int);
  }
  for (const auto& v : variables) {
    vespin_set_variable(v.concept_code.c_str(), v.key.c_str(), v.value.c_str());
    if (v.key == rules::kKeyTpCalcInt) calculation_types_[v.concept_code] = v.value;
  }
  dias_p_ = type.Dias_P;
}

HostSession::~HostSession() { vespin_log_calls(1); }

void HostSession::set_period(const Period& period) {
  period_first_ = period.F_Ini;
  period_last_ = period.F_Fin;
  std::size_t size = 0;
  fill(buffer(KORDAT_CPR_RECORD, ZENDRA_CPR_SIZE, size), kPeriodColumns, period);
}

void HostSession::keep_calls(bool keep) noexcept {
  keep_calls_ = keep;
  vespin_log_calls(keep ? 1 : 0);
}

void HostSession::force_trace(std::string_view concept_code) {
  vespin_set_variable(std::string(concept_code).c_str(), std::string(rules::kKeyDebugInt).c_str(), "1");
}

void HostSession::force_trace_all() {
  for (const auto& concept_code : interest_concepts_) force_trace(concept_code);
}

const CallResult& HostSession::call(const Loan& loan) {
  const auto found = classes_.find(std::string_view(loan.CODIGO));
  if (found == classes_.end()) bad_input("loan " + loan.PRESTAMO + " names no loan class of the book");
  return call_with(loan, found->second.record);
}

const CallResult& HostSession::call(const Loan& loan, const LoanClass& loan_class) {
  return call_with(loan, class_record(loan_class));
}

const LoanClass* HostSession::class_of(const Loan& loan) const {
  const auto found = classes_.find(std::string_view(loan.CODIGO));
  return found == classes_.end() ? nullptr : &found->second.row;
}

std::int32_t HostSession::interest_end_counted(const Loan& loan, const std::vector<DeductionKind>& kinds) const {
  if (kinds.empty() || kinds.front() != DeductionKind::kInterest) return 0;
  const auto found = classes_.find(std::string_view(loan.CODIGO));
  if (found == classes_.end()) return 0;
  // The calculation type as VARCPTGEN answers it: none set reads as empty.
  const auto type = calculation_types_.find(std::string_view(found->second.row.Cpt_Int));
  const std::string_view tp_calc_int = type == calculation_types_.end() ? std::string_view() : type->second;
  if (rules::method(tp_calc_int) != rules::Method::kByDates) return 0;
  const std::int32_t days = rules::period_days(period_first_, period_last_, dias_p_);
  return static_cast<std::int32_t>(rules::interest_end(period_first_, period_last_, days));
}

const CallResult& HostSession::call_with(const Loan& loan, const ClassRecord& cmp) {
  // Order matters: what the call before left goes first, the buffers and the
  // balance are in place before the call, and everything is read after it.
  kordat_queue_clear();
  kordat_trace_clear();
  if (keep_calls_) vespin_clear_calls();  // nothing is logged otherwise
  vespin_clear_balances();
  std::memset(msp_, 0, msp_size_);
  fill(msp_, kLoanColumns, loan);
  std::memset(cmp_, 0, cmp_size_);
  std::memcpy(cmp_, cmp.data(), cmp.size());
  vespin_set_balance(reinterpret_cast<const char*>(cmp.data() + kCodigo), loan.PRESTAMO.c_str(), loan.balance);

  ZENDRA();

  CallResult& r = result_;
  const std::size_t entries = kordat_queue_count();
  r.postings.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const unsigned char* entry = kordat_queue_entry(i);
    r.postings[i].Concepto.assign(text_at(entry + kConcepto, kConceptoRoom));
    r.postings[i].Valor = runtime::read_real_field(entry + kValor);
  }
  const std::size_t lines = kordat_trace_count();
  r.trace.resize(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string_view record(reinterpret_cast<const char*>(kordat_trace_record(i)), ZENDRA_RRU_SIZE);
    r.trace[i] = keep_padding_ ? record : unpadded(record);
  }
  r.calls.clear();
  if (keep_calls_) {
    for (std::size_t i = 0; i < vespin_call_count(); ++i) r.calls.emplace_back(vespin_call(i));
  }
  r.F_Ult_Int = runtime::read_date_field(msp_ + kF_Ult_Int);
  r.Per_I = runtime::read_whole_field(msp_ + kPer_I);
  r.fields_changed = r.F_Ult_Int != loan.F_Ult_Int || r.Per_I != loan.Per_I;
  return r;
}

}  // namespace zendra::workbench
