// SPDX-License-Identifier: Apache-2.0
// The writers of each format, as the table of formats makes them.
#ifndef ZENDRA_WORKBENCH_OUTPUT_WRITERS_H
#define ZENDRA_WORKBENCH_OUTPUT_WRITERS_H

#include <cstdio>
#include <memory>

#include "workbench/output/format.h"

namespace zendra::workbench {

// The table writers: aligned columns, values exact for a run and as the host
// shows reals for a comparison.
std::unique_ptr<ResultSink> make_table_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_table_compare();

// The CSV writers: the rows with a header, values exact.
std::unique_ptr<ResultSink> make_csv_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_csv_compare();

// The JSON writers: everything, values exact.
std::unique_ptr<ResultSink> make_json_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_json_compare();

// The HTML writers: one page each (workbench/output/html.h).
std::unique_ptr<ResultSink> make_html_run(const RunOutput& run);
std::unique_ptr<CompareSink> make_html_compare();

// The journal writers, one per format: the listing JOURNAL to OUT.
void write_table_journal(std::FILE* out, const JournalListing& journal);
void write_csv_journal(std::FILE* out, const JournalListing& journal);
void write_json_journal(std::FILE* out, const JournalListing& journal);
void write_html_journal(std::FILE* out, const JournalListing& journal);

}  // namespace zendra::workbench

#endif
