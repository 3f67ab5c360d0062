// SPDX-License-Identifier: Apache-2.0
// The book's journal: one entry for each command that changed the book,
// written in the same transaction as the change, each holding the digest of
// the entry before it, so that the entries form a chain.
//
// An entry's digest is the SHA-256 of its fields in one canonical form: the
// line "zendra journal entry", then for each field in the order id, at,
// command, user, touched, runs, replaced, previous its length in bytes in
// decimal, a colon, its bytes and a line feed. The first entry's previous is
// 64 zeros.
//
// A stored run's digest is the SHA-256 of its deductions in one canonical
// form: loan by loan in book order, each loan's in queue order, one line a
// deduction of the loan's id in decimal, its concept code, its kind
// ("interest" or "insurance") and its amount as the shortest decimal text
// that reads back as the same real, joined by a tab, ended by a line feed.
// A run with no deductions has the digest of no bytes.
//
// The journal detects an edit made behind the tool's back; it cannot stop
// one by someone who may write the file, who can also write a whole new
// chain. A head digest noted outside the book catches that too.
#ifndef ZENDRA_WORKBENCH_BOOK_JOURNAL_H
#define ZENDRA_WORKBENCH_BOOK_JOURNAL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"

namespace zendra::workbench {

// A stored run as an entry names it: its period and payroll type, its
// number of deductions and their digest.
struct JournalRun {
  std::string period;
  std::string type;
  std::int64_t deductions = 0;
  std::string digest;
};

// What a command writes into its entry.
struct JournalNote {
  std::string command;  // the command line as given, each word quoted as a shell would need
  std::string user;     // the operating-system user
  std::string touched;  // what it changed, in words
  std::vector<JournalRun> runs;
  std::string replaced;  // the figures of a stored run that this one replaced, in words
};

// One entry as the book holds it.
struct JournalEntry {
  std::int64_t id = 0;
  std::string at;  // YYYY-MM-DDTHH:MM:SSZ
  std::string command, user, touched;
  std::string runs;  // the runs named, as JSON: [{"period", "type", "deductions", "digest"}]
  std::string replaced;
  std::string previous, hash;
};

// The previous digest of the first entry.
const std::string& chain_start();

// The digest of ENTRY's fields in the canonical form above (its own hash
// left out).
std::string entry_digest(const JournalEntry& entry);

// The runs JSON text of an entry names; the runs of TEXT, or a Failure (bad
// input) when it is not such a text.
std::string runs_text(const std::vector<JournalRun>& runs);
std::vector<JournalRun> runs_of(const std::string& text);

// Appends to OUT the line of one deduction in the canonical form of a run's
// digest: LOAN's id, CONCEPTO, KIND and VALOR.
void append_deduction_line(std::string& out, std::int64_t loan, std::string_view concepto, std::string_view kind,
                           double valor);

// The run of PERIOD and TYPE as the last entry naming it named it; nothing
// when none does.
std::optional<JournalRun> last_named_run(Book& book, std::string_view period, std::string_view type);

// The stored run RUN of PERIOD and TYPE as an entry names it.
JournalRun journal_run(Book& book, std::int64_t run, const std::string& period, const std::string& type);

// Adds the entry NOTE makes to the journal, inside the book's open write
// transaction; returns it.
JournalEntry append_journal(Book& book, const JournalNote& note);

// The journal in order, the oldest first; none in a book of version 1.
std::vector<JournalEntry> read_journal(Book& book);

// The digest of the journal's last entry; empty when it has none.
std::string journal_head(Book& book);

}  // namespace zendra::workbench

#endif
