// Filling the host's buffers, calling ZENDRA, reading what it left.
//
// Texts go into their fields whole (the book holds them to their rooms) with
// a NUL after them; dates as day numbers in the four-byte date form. The
// queue entry buffer's own bytes (5 to 12) stay as the host left them: zero.
#include "workbench/host_call.h"

#include <cstdint>
#include <cstring>

#include "workbench/failure.h"
#include "zendra/host.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {
namespace {

template <class Layout>
Layout* buffer(const char* symbol, std::size_t& size) {
  size = kordat_buffer_size(symbol);
  if (size < sizeof(Layout)) failed(std::string("the host data module lacks ") + symbol);
  return reinterpret_cast<Layout*>(kordat_buffer(symbol));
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

host::CmpRecord class_record(const LoanClass& c) {
  host::CmpRecord record;
  std::memset(&record, 0, sizeof record);
  record.CODIGO.assign(c.CODIGO);
  record.Cpt_Int.assign(c.Cpt_Int);
  record.Vlr_I_Exc.set(c.Vlr_I_Exc);
  record.Cpt_Seg.assign(c.Cpt_Seg);
  record.Vlr_Min_Seg.set(c.Vlr_Min_Seg);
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

  msp_ = buffer<host::MspRecord>(KORDAT_MSP_RECORD, msp_size_);
  cmp_ = buffer<host::CmpRecord>(KORDAT_CMP_RECORD, cmp_size_);
  set_period(period);
  std::size_t size = 0;
  auto* tnm = buffer<host::TnmRecord>(KORDAT_TNM_RECORD, size);
  tnm->Dias_P.set(type.Dias_P);
  tnm->Fac_Seg_N.set(type.Fac_Seg_N);
  tnm->Fac_Seg_D.set(type.Fac_Seg_D);

  for (const auto& c : classes) {
    classes_.emplace(c.CODIGO, class_record(c));
    interest_concepts_.push_back(c.Cpt_Int);
  }
  for (const auto& v : variables) {
    vespin_set_variable(v.concept_code.c_str(), v.key.c_str(), v.value.c_str());
  }
}

HostSession::~HostSession() { vespin_log_calls(1); }

void HostSession::set_period(const Period& period) {
  std::size_t size = 0;
  auto* cpr = buffer<host::CprRecord>(KORDAT_CPR_RECORD, size);
  cpr->F_Ini.store(period.F_Ini);
  cpr->F_Fin.store(period.F_Fin);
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
  return call_with(loan, found->second);
}

const CallResult& HostSession::call(const Loan& loan, const LoanClass& loan_class) {
  return call_with(loan, class_record(loan_class));
}

const CallResult& HostSession::call_with(const Loan& loan, const host::CmpRecord& cmp) {
  // Order matters: what the call before left goes first, the buffers and the
  // balance are in place before the call, and everything is read after it.
  kordat_queue_clear();
  kordat_trace_clear();
  if (keep_calls_) vespin_clear_calls();  // nothing is logged otherwise
  vespin_clear_balances();
  std::memset(msp_, 0, msp_size_);
  host::MspRecord& msp = *msp_;
  msp.EMPLEADO.assign(loan.EMPLEADO);
  msp.PRESTAMO.assign(loan.PRESTAMO);
  msp.F_Ini_Int.store(loan.F_Ini_Int);
  msp.VALOR.set(loan.VALOR);
  msp.Pag_Interes.assign(loan.Pag_Interes);
  msp.I.set(loan.I);
  msp.Per_I.set(loan.Per_I);
  msp.F_Ult_Int.store(loan.F_Ult_Int);
  msp.Tasa_Seg.set(loan.Tasa_Seg);
  msp.Calendar.assign(loan.Calendar);
  std::memset(cmp_, 0, cmp_size_);
  std::memcpy(cmp_, &cmp, sizeof cmp);
  vespin_set_balance(reinterpret_cast<const char*>(cmp.CODIGO.bytes), loan.PRESTAMO.c_str(), loan.balance);

  ZENDRA();

  CallResult& r = result_;
  const std::size_t entries = kordat_queue_count();
  r.postings.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const auto* entry = reinterpret_cast<const host::TabNEntry*>(kordat_queue_entry(i));
    r.postings[i].Concepto.assign(entry->Concepto.text());
    r.postings[i].Valor = entry->Valor.get();
  }
  const std::size_t lines = kordat_trace_count();
  r.trace.resize(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string_view record(reinterpret_cast<const char*>(kordat_trace_record(i)), sizeof(host::RruRecord));
    r.trace[i] = keep_padding_ ? record : unpadded(record);
  }
  r.calls.clear();
  if (keep_calls_) {
    for (std::size_t i = 0; i < vespin_call_count(); ++i) r.calls.emplace_back(vespin_call(i));
  }
  r.F_Ult_Int = msp.F_Ult_Int.day();
  r.Per_I = msp.Per_I.get();
  r.fields_changed = r.F_Ult_Int != loan.F_Ult_Int || r.Per_I != loan.Per_I;
  return r;
}

}  // namespace zendra::workbench
