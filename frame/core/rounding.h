#pragma once

namespace qel {

// Money rounding of the system: the value is scaled, then rounded to the nearest
// whole number with halves going to the even neighbour (banker's rounding), then
// scaled back. The scaling is done in binary floating point, so 2.675 (stored as
// 2.67499999...) rounds to 2.67, exactly as the original runtime did.
double round2(double value);
double round0(double value);

} // namespace qel
