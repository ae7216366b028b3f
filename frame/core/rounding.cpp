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

// The scaled value is the value divided by 0.01, exactly as the money rules write it;
// multiplying by 100 instead rounds some halves the other way (2481.925).
double round2(double value) {
    return roundHalfEven(value / 0.01) / 100.0;
}

double round0(double value) {
    return roundHalfEven(value);
}

} // namespace qel
