// SPDX-License-Identifier: Apache-2.0
// The rows of a scenario handed from the thread that reads and parses its
// text to the one that checks and stores them, in the order they came, a
// batch at a time, with the problems the reading found in their places
// among them. The storing side never waits for the reading's look at the
// bytes, nor the reading for the book; a few batches ahead at most, so the
// memory stays that of those batches whatever the scenario's size.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "workbench/threads/batch_pipe.h"

namespace zendra::workbench {

// One thing the reading found: a row of a section, or a problem at a place.
struct ScenarioEvent {
  bool row = false;
  std::string where;             // the row's section, or the problem's place
  std::string what;              // the problem
  std::size_t index = 0;         // the row's index in its section
  nlohmann::ordered_json value;  // the row
};

class RowPipe {
 public:
  // The reading side. Each throws, to end the reading, once the storing
  // side has given up (cancel()).
  // A problem WHAT at PLACE.
  void problem(const std::string& place, const std::string& what);
  // The row at INDEX of SECTION, taken from VALUE, which is left holding a
  // row taken before (its room kept for the next) or null.
  void row(const std::string& section, std::size_t index, nlohmann::ordered_json& value);
  // The reading ended, having failed with FAILURE if that is not null.
  void finish(std::exception_ptr failure) { pipe_.finish(std::move(failure)); }

  // The storing side: hands each event, in order, to TAKE until the
  // reading has ended, then throws the reading's failure if it had one.
  void drain(const std::function<void(ScenarioEvent&)>& take) { pipe_.drain(take); }
  // The storing side failed: the reading ends at its next batch.
  void cancel() { pipe_.stop(); }

 private:
  // Batches of 256 events, at most 4 handed over and not yet stored: enough
  // to keep both sides busy, few enough to weigh nothing.
  BatchPipe<ScenarioEvent, 256, 4> pipe_;
};

}  // namespace zendra::workbench
