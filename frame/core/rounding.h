#pragma once

namespace qel {

// Money rounding of the system: the value is divided by 0.01, rounded to the
// nearest whole number with halves going to the even neighbour (banker's
// rounding), then scaled back. The division is done in binary floating point:
// what counts as a half is the scaled double (2.675 / 0.01 is exactly 267.5, so
// 2.675 gives 2.68, while 1.015 / 0.01 is 101.4999... and gives 1.01).
double round2(double value);
double round0(double value);

} // namespace qel
