// SPDX-License-Identifier: Apache-2.0
// The trace writer: how items become text, how a line fills RRU:Texto, and
// that the switch off writes nothing.
#include "host/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "tests/host_fixture.h"

// Heap allocations made on this thread, so that a test can show that joining a
// line allocates nothing.
namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zendra::testing {
namespace {

class TraceWriter : public HostFixture {
 protected:
  // The one record the writer leaves in the trace file for ITEMS, switch on.
  template <class... Items>
  std::string written(const Items&... items) {
    kordat_trace_clear();
    std::uint8_t on = 1;
    host::Trace(rru(), on).line(items...);
    EXPECT_EQ(kordat_trace_count(), 1u);
    return kordat_trace_count() ? trace().back() : std::string();
  }
};

TEST_F(TraceWriter, ShortLineIsPaddedWithSpaces) {
  const std::string line = written(" MSP:EMPLEADO ", host::text("123"), " LOC:TpCalcInt ", host::text("N"));
  EXPECT_EQ(line, padded(" MSP:EMPLEADO 123 LOC:TpCalcInt N"));
  EXPECT_EQ(line.size(), 1500u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rru().Texto.bytes), 1500), line);
}

TEST_F(TraceWriter, LongLineIsCutAtTheRecordLength) {
  const std::string a(1000, 'a');
  const std::string b(600, 'b');
  EXPECT_EQ(written(host::text(a), " ", host::text(b)), a + " " + b.substr(0, 499));

  // A number reaching past the end is cut mid-form; items after it are dropped.
  const std::string dots(1497, '.');
  EXPECT_EQ(written(host::text(dots), host::whole(-12345), " tail", host::real(1.5)), dots + "-12");
  EXPECT_EQ(written(host::text(std::string(1500, 'x')), host::date(day(2026, 2, 5)), "!"), std::string(1500, 'x'));
  EXPECT_EQ(written(host::text(std::string(1499, 'x')), host::date(day(2026, 2, 5))), std::string(1499, 'x') + "0");

  // A long real form just inside the end is whole; one that runs past it is cut.
  const double tiny = -1.2345678901234567e-308;
  const std::string form = "-1.23456789012346e-308";  // 22 characters
  const std::string ys(1468, 'y');
  EXPECT_EQ(written(host::text(ys), host::real(tiny), "|"), padded(ys + form + "|"));
  const std::string more_ys(1478, 'y');
  EXPECT_EQ(written(host::text(more_ys), host::real(tiny)), more_ys + form);
  const std::string most_ys(1480, 'y');
  EXPECT_EQ(written(host::text(most_ys), host::real(tiny)), most_ys + form.substr(0, 20));
}

TEST_F(TraceWriter, WholeNumbers) {
  const struct {
    std::int64_t value;
    const char* shown;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-42, "-42"},
               {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
               {std::numeric_limits<std::int32_t>::max(), "2147483647"},
               {std::int64_t{2147483647} + 30, "2147483677"}};  // a sum shown exactly
  for (const auto& c : cases) {
    EXPECT_EQ(written(" A ", host::whole(c.value), " B "), padded(std::string(" A ") + c.shown + " B ")) << c.value;
  }
}

TEST_F(TraceWriter, Reals) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {{10000, "10000"},
               {0.6, "0.6"},
               {0.24 / 365.25 * 15, "0.00985626283367556"},
               {-98.5, "-98.5"},
               {0.0, "0"},
               {-0.0, "0"},
               {365.25, "365.25"},
               {1e15, "1e+15"},
               {123456789012345678.0, "1.23456789012346e+17"},
               {1e-5, "1e-05"},
               {std::numeric_limits<double>::quiet_NaN(), "nan"},
               {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& c : cases) {
    EXPECT_EQ(written("<", host::real(c.value), ">"), padded(std::string("<") + c.shown + ">")) << c.shown;
  }
}

TEST_F(TraceWriter, Dates) {
  const struct {
    std::int64_t day_number;
    const char* shown;
  } cases[] = {{day(2026, 2, 5), "05.02.2026"},
               {day(2025, 12, 31), "31.12.2025"},
               {day(1, 1, 1), "01.01.0001"},
               {day(2024, 2, 29), "29.02.2024"},
               {0, ""},
               {-3, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(written(" CPR:F_Fin ", host::date(c.day_number), " DiasExc# "),
              padded(std::string(" CPR:F_Fin ") + c.shown + " DiasExc# "))
        << c.day_number;
  }
}

TEST_F(TraceWriter, TextKeepsTrailingSpacesAndClippedLosesThem) {
  EXPECT_EQ(written("<", host::text("ab  "), "|", host::clipped("ab  "), "|", host::clipped("  c "), ">"),
            padded("<ab  |ab|  c>"));
  // An empty text, or one clipped to nothing, adds nothing between its labels.
  EXPECT_EQ(written(" A ", host::text(""), " B ", host::clipped("   "), " C "), padded(" A  B  C "));
}

TEST_F(TraceWriter, FieldItemsShowWhatTheFieldHolds) {
  set_text(msp().EMPLEADO, "E1  ");
  msp().Per_I.set(-30);
  msp().VALOR.set(2500.75);
  msp().F_Ult_Int.store(day(2026, 1, 31));
  EXPECT_EQ(written(host::text(msp().EMPLEADO), "|", host::clipped(msp().EMPLEADO), "|", host::whole(msp().Per_I), "|",
                    host::real(msp().VALOR), "|", host::date(msp().F_Ult_Int)),
            padded("E1  |E1|-30|2500.75|31.01.2026"));

  // A text field with no NUL in its room shows the whole room and no more.
  set_text(msp().EMPLEADO, std::string(21, 'e'));
  msp().PRESTAMO.bytes[0] = 'X';
  EXPECT_EQ(written("<", host::text(msp().EMPLEADO), ">"), padded(std::string(1, '<').append(21, 'e').append(">")));
}

TEST_F(TraceWriter, SwitchOffWritesNothingAndLeavesTheRecord) {
  for (std::size_t i = 0; i < 1500; ++i) rru().Texto.bytes[i] = static_cast<unsigned char>('A' + i % 26);
  const std::string before(reinterpret_cast<const char*>(rru().Texto.bytes), 1500);

  std::uint8_t debug = 0;
  host::Trace writer(rru(), debug);
  writer.line(" MSP:EMPLEADO ", host::text("123"), " DiaPrd# ", host::whole(15), host::real(1.5));
  EXPECT_EQ(kordat_trace_count(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rru().Texto.bytes), 1500), before);

  // The switch is read at each line, not when the writer is made; any value
  // but 0 is on, and lines reach the file in the order written.
  debug = 255;
  writer.line("first");
  debug = 0;
  writer.line("skipped");
  debug = 1;
  writer.line("second");
  EXPECT_EQ(trace(), (std::vector<std::string>{padded("first"), padded("second")}));
}

TEST_F(TraceWriter, EachLineOfOneWriterIsPaddedToTheFullLength) {
  for (std::size_t i = 0; i < 1500; ++i) rru().Texto.bytes[i] = static_cast<unsigned char>('A' + i % 26);
  std::uint8_t on = 1;
  host::Trace writer(rru(), on);
  // Long, short, longer, empty, cut, short: each line must leave no character
  // of any line before it.
  const std::string lines[] = {std::string(1200, 'a'), "b", std::string(300, 'c'), "", std::string(1600, 'd'), "e"};
  std::vector<std::string> expected;
  for (const std::string& text : lines) {
    writer.line(host::text(text));
    expected.push_back(padded(text.substr(0, 1500)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rru().Texto.bytes), 1500), expected.back());
  }
  EXPECT_EQ(trace(), expected);
}

TEST(TraceLineWriter, JoinsWithoutAllocating) {
  host::RruRecord record;
  const std::string long_text(2000, 't');  // allocated before counting starts
  const std::size_t before = allocations;
  host::detail::LineWriter writer(record);
  writer.put(" MSP:EMPLEADO ");
  writer.put(host::text("123"));
  writer.put(host::clipped("ab  "));
  writer.put(host::whole(-7));
  writer.put(host::real(0.24 / 365.25 * 15));
  writer.put(host::date(738000));
  writer.put(host::text(long_text));
  writer.put(host::real(2.5));
  writer.pad(host::detail::LineWriter::kLength);
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Texto.bytes), 14), " MSP:EMPLEADO ");
}

}  // namespace
}  // namespace zendra::testing
