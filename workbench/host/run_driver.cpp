// SPDX-License-Identifier: Apache-2.0
// The run driver's reading connection.
#include "workbench/host/run_driver.h"

#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

void open_reading(Book& book, std::optional<Book>& reading) {
  reading.emplace(book.path(), Access::kRead, kDefaultBusyTimeoutMs);
  // The same file, not another put in its place since it was opened.
  if (!(reading->file_id() == book.file_id())) {
    failed(name_of(book.path()) + " was replaced while it was open; nothing was changed, try again");
  }
}

}  // namespace zendra::workbench
