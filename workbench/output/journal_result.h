// SPDX-License-Identifier: Apache-2.0
// A book's journal as every format writes it: one row per entry, oldest
// first, its fields in one table.
#ifndef ZENDRA_WORKBENCH_OUTPUT_JOURNAL_RESULT_H
#define ZENDRA_WORKBENCH_OUTPUT_JOURNAL_RESULT_H

#include <array>
#include <string>
#include <vector>

namespace zendra::workbench {

// One journal entry, each field as text.
struct JournalRow {
  std::string id, at, user, command, touched, runs, replaced, previous, hash;
};

// A field of a journal row: its name in every format, and its place.
struct JournalField {
  const char* name;
  std::string JournalRow::*value;
};

// The fields of a journal row in the order every format gives them.
inline constexpr std::array<JournalField, 9> kJournalFields{{{"entry", &JournalRow::id},
                                                             {"at", &JournalRow::at},
                                                             {"user", &JournalRow::user},
                                                             {"command", &JournalRow::command},
                                                             {"touched", &JournalRow::touched},
                                                             {"runs", &JournalRow::runs},
                                                             {"replaced", &JournalRow::replaced},
                                                             {"previous", &JournalRow::previous},
                                                             {"hash", &JournalRow::hash}}};

// The journal of the book BOOK.
struct JournalListing {
  std::string book;
  std::vector<JournalRow> rows;
};

}  // namespace zendra::workbench

#endif
