// SPDX-License-Identifier: Apache-2.0
// The journal's part of `zendra check`: the chain of entries, each stored
// run against the last entry that names it, and a head noted outside.
#include <map>
#include <utility>

#include "workbench/book/journal.h"
#include "workbench/book/runs.h"
#include "workbench/commands/check.h"
#include "workbench/text/digest.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// A run as findings name it: "PERIOD/TYPE".
std::string run_label(const std::string& period, const std::string& type) { return period + "/" + type; }

// An entry as the findings of others name it.
std::string entry_label(std::int64_t id) { return "entry " + std::to_string(id); }

// Shared by the three findings on a single entry, so their kind always reads the same; such a
// finding is named by the entry's id.
constexpr const char* kEntry = "journal entry";

}  // namespace

// One pass over the entries checks the chain and fills named with the last naming of each run. The
// pass over the stored runs then takes out every run it matches, so what is left in named at the
// end is exactly the runs no longer stored.
std::vector<JournalFinding> journal_findings(Book& book, std::string_view head) {
  std::vector<JournalFinding> out;
  if (book.version() < 2) return out;
  const std::vector<JournalEntry> entries = read_journal(book);
  // The last entry naming each run, with the run as it named it.
  std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, JournalRun>> named;
  std::string previous = chain_start();
  std::int64_t previous_id = 0;
  // With no head given there is nothing to look for, so it counts as seen and the finding after
  // the loop is not made.
  bool head_seen = head.empty();
  for (const JournalEntry& e : entries) {
    const std::string label = std::to_string(e.id);
    if (entry_digest(e) != e.hash) {
      out.push_back({kEntry, label, "its fields do not hash to its digest: it was changed outside zendra"});
    }
    // Ids must run 1, 2, 3 without a gap, as previous_id starts at 0. An entry 4 straight after
    // entry 2 fails, since 4 is not 2 + 1, even if its previous digest were made to fit.
    if (e.previous != previous || e.id != previous_id + 1) {
      out.push_back({kEntry, label,
                     previous_id ? "does not follow " + entry_label(previous_id) +
                                       ": an entry was removed, added or moved outside zendra"
                                 : "is not the journal's first: an entry was removed outside zendra"});
    }
    // The walk goes on from this entry's stored digest and id even when it was just found wrong,
    // so one break gives one finding here and not one for every entry after it.
    previous = e.hash;
    previous_id = e.id;
    if (e.hash == head) head_seen = true;
    try {
      for (JournalRun& r : runs_of(e.runs)) {
        auto key = std::make_pair(r.period, r.type);
        // A later entry replaces an earlier one for the same run, so a run stored again is held to
        // its newest digest. The key is copied out of r before r is moved.
        named[key] = {e.id, std::move(r)};
      }
    } catch (const Error&) {
      out.push_back({kEntry, label, "names its runs in a form zendra does not write: it was changed outside zendra"});
    }
  }
  if (!head_seen) {
    out.push_back({"journal", "head",
                   "the journal neither ends in nor passes through " + std::string(head) +
                       ": it was rewritten or replaced since that head was noted"});
  }
  for (const RunName& r : stored_runs(book)) {
    const std::string label = run_label(r.period, r.type);
    const auto found = named.find({r.period, r.type});
    if (found == named.end()) {
      out.push_back({"run", label, "stored with no journal entry naming it: stored outside zendra"});
      continue;
    }
    const auto& [id, as_named] = found->second;
    const JournalRun now = journal_run(book, r.id, r.period, r.type);
    if (now.digest != as_named.digest) {
      out.push_back({"run", label,
                     "its " + std::to_string(now.deductions) + " deductions do not hash to the digest of " +
                         entry_label(id) + " (" + std::to_string(as_named.deductions) +
                         " deductions): changed outside zendra"});
    }
    // Erased last, as id and as_named refer into this element. A run whose digest differs is
    // erased too: it is still stored, so it must not also be reported as deleted.
    named.erase(found);
  }
  for (const auto& [key, last] : named) {
    out.push_back({"run", run_label(key.first, key.second),
                   "named by " + entry_label(last.first) + " but no longer stored: deleted outside zendra"});
  }
  return out;
}

}  // namespace zendra::workbench
