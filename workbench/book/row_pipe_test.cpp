// SPDX-License-Identifier: Apache-2.0
// The scenario's rows and problems across the two threads: in the order the
// reading found them, through batches refilled and a storing side that
// falls behind, and either side's failure ending both.
#include "workbench/book/row_pipe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zendra::workbench {
namespace {

// What the storing side saw of an event: "row loans 7 {...}" or "problem PLACE: WHAT".
std::string seen(const ScenarioEvent& e) {
  std::string out = e.row ? "row " : "problem ";
  out.append(e.where);
  if (!e.row) return out.append(": ").append(e.what);
  return out.append(" ").append(std::to_string(e.index)).append(" ").append(e.value.dump());
}

// BEFORE, the number N and AFTER as one text.
std::string numbered(const char* before, std::size_t n, const char* after = "") {
  return std::string(before).append(std::to_string(n)).append(after);
}

TEST(RowPipe, HandsEveryEventOverInTheOrderTheReadingFoundIt) {
  RowPipe pipe;
  std::vector<std::string> expected;
  // Far more events than a few batches hold, so that the reading waits for
  // the storing side and refills the batches it gave back.
  std::thread reading([&] {
    nlohmann::ordered_json row;
    for (std::size_t i = 0; i < 5000; ++i) {
      if (i % 7 == 3) {
        pipe.problem(numbered("loans[", i, "]"), "given twice");
        continue;
      }
      // A row is built in the room of the one handed back, as the reading does.
      if (!row.is_object()) row = nlohmann::ordered_json::object();
      row.get_ref<nlohmann::ordered_json::object_t&>().clear();
      row["PRESTAMO"] = numbered("L", i);
      pipe.row("loans", i, row);
    }
    pipe.finish(nullptr);
  });
  for (std::size_t i = 0; i < 5000; ++i) {
    expected.push_back(i % 7 == 3 ? numbered("problem loans[", i, "]: given twice")
                                  : numbered("row loans ", i, R"( {"PRESTAMO":"L)") + numbered("", i, R"("})"));
  }
  std::vector<std::string> got;
  pipe.drain([&](ScenarioEvent& e) {
    got.push_back(seen(e));
    if (got.size() % 500 == 0) std::this_thread::yield();
  });
  reading.join();
  EXPECT_EQ(got, expected);
}

TEST(RowPipe, TheReadingsFailureComesAfterWhatItFoundBefore) {
  RowPipe pipe;
  std::thread reading([&] {
    nlohmann::ordered_json row = {{"PRESTAMO", "L1"}};
    pipe.row("loans", 0, row);
    pipe.problem("loans[1]", "expected an object, found a number");
    pipe.finish(std::make_exception_ptr(std::runtime_error("the disk went away")));
  });
  std::vector<std::string> got;
  try {
    pipe.drain([&](ScenarioEvent& e) { got.push_back(seen(e)); });
    ADD_FAILURE() << "the reading's failure was not told";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the disk went away");
  }
  reading.join();
  EXPECT_EQ(got, (std::vector<std::string>{"row loans 0 {\"PRESTAMO\":\"L1\"}",
                                           "problem loans[1]: expected an object, found a number"}));
}

TEST(RowPipe, TheStoringSidesFailureEndsTheReading) {
  RowPipe pipe;
  std::size_t handed = 0;
  bool ended_early = false;
  std::thread reading([&] {
    std::exception_ptr failure;
    try {
      for (; handed < 1000000; ++handed) pipe.problem("loans[0]", "x");
    } catch (...) {
      ended_early = true;
      failure = std::current_exception();
    }
    pipe.finish(failure);
  });
  EXPECT_THROW(pipe.drain([](ScenarioEvent&) { throw std::runtime_error("the book is full"); }), std::runtime_error);
  pipe.cancel();
  reading.join();
  EXPECT_TRUE(ended_early);
  EXPECT_LT(handed, 1000000U);
}

}  // namespace
}  // namespace zendra::workbench
