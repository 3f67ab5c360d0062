// SPDX-License-Identifier: Apache-2.0
#include "workbench/book/row_pipe.h"

#include <utility>

namespace zendra::workbench {

void RowPipe::problem(const std::string& place, const std::string& what) {
  ScenarioEvent& e = pipe_.next();
  // A refilled event still holds an earlier row's index and value, so they mean nothing while row
  // is false.
  e.row = false;
  e.where = place;
  e.what = what;
}

void RowPipe::row(const std::string& section, std::size_t index, nlohmann::ordered_json& value) {
  ScenarioEvent& e = pipe_.next();
  e.row = true;
  e.where = section;
  e.index = index;
  // Swapping copies no row; the caller must clear what it gets back before building the next.
  std::swap(e.value, value);
}

}  // namespace zendra::workbench
