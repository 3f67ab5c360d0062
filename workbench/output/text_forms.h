// SPDX-License-Identifier: Apache-2.0
// The text forms of `check` and `explain`, as the table format prints them.
//
//   check    one line a finding: "KIND NAME: WHAT", NAME quoted when it must
//            be (name_of)
//   explain  a title line, then sections: an empty line and the heading,
//            then the section's lines, each indented; the trace lines as
//            "  NAME|TEXT|", the name padded to three columns
#ifndef ZENDRA_WORKBENCH_OUTPUT_TEXT_FORMS_H
#define ZENDRA_WORKBENCH_OUTPUT_TEXT_FORMS_H

#include <cstdio>
#include <string>
#include <string_view>

namespace zendra::workbench {

// The start of the line of a finding on the KIND named NAME: "KIND NAME: ".
std::string finding_head(std::string_view kind, std::string_view name);

// Prints the findings of check to OUT, one line each.
class FindingWriter {
 public:
  explicit FindingWriter(std::FILE* out) : out_(out) {}
  // Prints the finding WHAT on the KIND named NAME.
  void finding(std::string_view kind, std::string_view name, const std::string& what);

 private:
  std::FILE* out_;
};

// Prints an explanation to OUT.
class ExplainWriter {
 public:
  explicit ExplainWriter(std::FILE* out) : out_(out) {}
  // Prints the title line TEXT.
  void title(const std::string& text);
  // Prints an empty line and the heading TEXT.
  void heading(const std::string& text);
  // Prints TEXT on a line of its own, INDENT spaces in.
  void line(const std::string& text, int indent = 2);
  // Prints the trace line TEXT that the line NAME of the module's reads.
  void trace_line(const std::string& name, const std::string& text);

 private:
  std::FILE* out_;
};

}  // namespace zendra::workbench

#endif
