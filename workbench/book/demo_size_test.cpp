// SPDX-License-Identifier: Apache-2.0
// How large a demo book may be, and the word init gives before a large one.
#include "workbench/book/demo_size.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "workbench/tests/support.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

TEST(DemoSize, SaysHowLargeABigBookWillBeAndRefusesAHugeOne) {
  struct Case {
    std::int64_t loans;
    const char* said;  // the note; nullptr: refused
  };
  const Case cases[] = {
      {0, ""},
      {1'000'000, ""},
      {10'000'000, "10000000 loans make a book of about 1.1 GB, more with each run stored\n"},
      {kMaxDemoLoans, "50000000 loans make a book of about 5.2 GB, more with each run stored\n"},
      {kMaxDemoLoans + 1, nullptr},
      {1'000'000'000, nullptr},
  };
  for (const Case& c : cases) {
    if (c.said) {
      testing::CollectedNotices said;
      check_demo_size(c.loans, said);
      EXPECT_EQ(said.text, c.said) << c.loans;
      continue;
    }
    try {
      NoNotices none;
      check_demo_size(c.loans, none);
      ADD_FAILURE() << c.loans << " loans taken";
    } catch (const Error& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kBadInput);
      EXPECT_EQ(std::string(f.what()).rfind("--loans: a whole number of loans from 1 to 50,000,000 (", 0), 0u)
          << f.what();
    }
  }
}

class DemoInit : public testing::BookTest {};

TEST_F(DemoInit, RefusesTooManyLoansBeforeWritingAnything) {
  const std::string book = path("x.book");
  const auto r = zendra({"init", book, "--loans", "60000000"});
  EXPECT_EQ(r.status, 2);
  // The command line refuses it before init sizes it.
  EXPECT_NE(r.err.find("--loans: a whole number from 1 to 50000000, not \"60000000\""), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(book));
}

}  // namespace
}  // namespace zendra::workbench
