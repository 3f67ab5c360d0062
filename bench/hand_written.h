// SPDX-License-Identifier: Apache-2.0
/*
 * The benchmark loans' paths written by hand in plain C (bench/hand_written.c):
 * each computes and posts, through the host ABI of zendra/host.h, what ZENDRA
 * does for its loan of bench/loans.h, and nothing for a loan off its path.
 */
#ifndef ZENDRA_BENCH_HAND_WRITTEN_H
#define ZENDRA_BENCH_HAND_WRITTEN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Interest by dates (trace off) and insurance. */
void hand_by_dates(void);
/* Interest by period (trace off) and insurance. */
void hand_by_period(void);
/* Interest by period with its nine trace lines, and insurance. */
void hand_by_period_traced(void);

#ifdef __cplusplus
}
#endif

#endif
