// SPDX-License-Identifier: Apache-2.0
// The difference of two amounts as the decimals they are written as.
//
// An amount is written as the shortest decimal that reads back as the same
// real (1.68, not 1.67999999999999993782...), and that decimal is the amount
// a reader sees and subtracts. So the difference of two amounts is the exact
// difference of those two decimals, rounded once to the nearest real: 1.68
// less 1.8 is -0.12, where the subtraction of the two reals gives
// -0.12000000000000011. Every format writes that one number.
#ifndef ZENDRA_WORKBENCH_OUTPUT_DECIMAL_DIFFERENCE_H
#define ZENDRA_WORKBENCH_OUTPUT_DECIMAL_DIFFERENCE_H

namespace zendra::workbench {

// TO less FROM, each taken as its shortest decimal, worked out exactly and
// rounded once to the nearest real (ties to even). A NaN or an infinity on
// either side gives what the subtraction of the reals gives.
double decimal_difference(double to, double from);

}  // namespace zendra::workbench

#endif
