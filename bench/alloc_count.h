// SPDX-License-Identifier: Apache-2.0
// Heap allocations of the whole process, counted.
//
// The benchmark binary replaces every form of the global operator new; the
// replacement counts the call and then allocates with malloc. The module and
// the stand-in host libraries reach operator new through the dynamic linker,
// which binds them to the executable's replacement, so their allocations are
// counted too. Only operator new is counted: a direct malloc is not.
#ifndef ZENDRA_BENCH_ALLOC_COUNT_H
#define ZENDRA_BENCH_ALLOC_COUNT_H

#include <cstddef>

namespace zendra::bench {

// The number of operator new calls since the process started.
std::size_t allocations() noexcept;

}  // namespace zendra::bench

#endif
