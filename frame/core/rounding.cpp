#include "rounding.h"

#include <cfenv>
#include <cmath>

namespace qel {

namespace {
double roundHalfEven(double value) {
    // nearbyint follows the current rounding mode; make sure it is to-nearest-even.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return r;
}
} // namespace

double round2(double value) { return roundHalfEven(value * 100.0) / 100.0; }

double round0(double value) { return roundHalfEven(value); }

} // namespace qel
