// SPDX-License-Identifier: Apache-2.0
// `zendra log`: the book's journal, oldest first, or only its head.
#include "workbench/book/journal.h"
#include "workbench/commands/commands.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The runs an entry names, in words: "2026-01/M: 23 deductions, digest ...".
std::string runs_in_words(const std::string& text) {
  // An entry that names no runs comes back as an empty string, so its cell in the listing is
  // blank.
  std::string words;
  for (const JournalRun& r : runs_of(text)) {
    // The text is still empty only at the first run, so "; " stands between runs and never at
    // either end.
    if (!words.empty()) words += "; ";
    words += r.period + "/" + r.type + ": " + plural(r.deductions, "deduction", "deductions") + ", digest " + r.digest;
  }
  return words;
}

}  // namespace

JournalNote journal_note(Console& console, std::string touched) {
  JournalNote note;
  note.command = console.command_line();
  note.user = console.user();
  note.touched = std::move(touched);
  return note;
}

void log(const LogOptions& options, Console& /*console*/) {
  Book book(options.book, Access::kRead);
  // Checked before write_output is called, so a book of version 0 or 1 is refused with nothing
  // written.
  if (book.version() < 2) bad_input(older_book_message(name_of(options.book), book.version()));
  write_output(options.output, output_guard(book), [&](std::FILE* out) {
    ReadSnapshot snapshot(book);
    if (options.head) {
      // The head is copied into a string of its own, so the snapshot can be finished before the
      // print, which no longer needs the book.
      const std::string head = journal_head(book);
      snapshot.finish();
      std::fprintf(out, "%s\n", head.c_str());
      return;
    }
    JournalListing listing;
    listing.book = options.book;
    // Every row is gathered in memory while the snapshot holds, so the listing shows the journal
    // at one moment; formatting starts only after finish().
    for (const JournalEntry& e : read_journal(book)) {
      // The cells are filled by position, so their order must stay that of the row's fields. Only
      // the id and the runs are turned into text here.
      listing.rows.push_back({std::to_string(e.id), e.at, e.user, e.command, e.touched, runs_in_words(e.runs),
                              e.replaced, e.previous, e.hash});
    }
    snapshot.finish();
    write_journal(options.format, out, listing);
  });
}

}  // namespace zendra::workbench
