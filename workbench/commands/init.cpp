// SPDX-License-Identifier: Apache-2.0
// `zendra init`: a new loan book, empty or with the demo.
#include "workbench/book/demo.h"
#include "workbench/book/journal.h"
#include "workbench/commands/commands.h"
#include "workbench/text/messages.h"

namespace zendra::workbench {

InitResult init(const InitOptions& options, Console& console) {
  const bool demo = options.demo || options.loans > 0;
  const std::int64_t loans = demo ? (options.loans > 0 ? options.loans : demo_loan_count()) : 0;
  const JournalNote note = journal_note(console, new_book_message(options.book, demo, loans));
  init_book(options.book, demo, options.loans, console, [&](Book& book) { append_journal(book, note); });
  return {demo, loans};
}

}  // namespace zendra::workbench
