// SPDX-License-Identifier: Apache-2.0
// `zendra init`: a new loan book, empty or with the demo.
#include "workbench/book/demo.h"
#include "workbench/commands/commands.h"

namespace zendra::workbench {

InitResult init(const InitOptions& options, Console& console) {
  const bool demo = options.demo || options.loans > 0;
  init_book(options.book, demo, options.loans, console);
  return {demo, demo ? (options.loans > 0 ? options.loans : demo_loan_count()) : 0};
}

}  // namespace zendra::workbench
