// SPDX-License-Identifier: Apache-2.0
// The writers of each format, as the table of formats makes them.
#ifndef ZENDRA_WORKBENCH_OUTPUT_WRITERS_H
#define ZENDRA_WORKBENCH_OUTPUT_WRITERS_H

#include <cstdio>
#include <memory>

#include "workbench/output/format.h"

namespace zendra::workbench {

// The table writers: aligned columns, amounts to DECIMALS places.
std::unique_ptr<ResultSink> make_table_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_table_compare(int decimals);

// The CSV writers: the rows with a header, values exact.
std::unique_ptr<ResultSink> make_csv_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_csv_compare(int decimals);

// The JSON writers: everything, values exact.
std::unique_ptr<ResultSink> make_json_sink(const RunOutput& run);
std::unique_ptr<CompareSink> make_json_compare(int decimals);

// The HTML writers: one page each (workbench/output/html.h), amounts to
// DECIMALS places.
std::unique_ptr<ResultSink> make_html_run(const RunOutput& run);
std::unique_ptr<CompareSink> make_html_compare(int decimals);

// The xlsx writers: a spreadsheet each (xlsx.cpp).
std::unique_ptr<ResultSink> make_xlsx_run(const RunOutput& run);
std::unique_ptr<CompareSink> make_xlsx_compare(int decimals);
void write_xlsx_listing(const Listing& listing, int decimals, std::FILE* out);
void write_xlsx_journal(std::FILE* out, const JournalListing& journal);

// The listing writers of each format (listing.h).
void write_table_listing(const Listing& listing, int decimals, std::FILE* out);
void write_csv_listing(const Listing& listing, int decimals, std::FILE* out);
void write_json_listing(const Listing& listing, int decimals, std::FILE* out);
void write_html_listing(const Listing& listing, int decimals, std::FILE* out);

// The journal writers, one per format: the listing JOURNAL to OUT.
void write_table_journal(std::FILE* out, const JournalListing& journal);
void write_csv_journal(std::FILE* out, const JournalListing& journal);
void write_json_journal(std::FILE* out, const JournalListing& journal);
void write_html_journal(std::FILE* out, const JournalListing& journal);

}  // namespace zendra::workbench

#endif
