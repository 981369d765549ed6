// sin, exp and log from the four basic operations alone, so that the host's test
// signals are the same samples on every target: the C libraries' own functions differ
// in their last bits from one platform to the next. Accurate to a few units in the
// last place of a double, far finer than any float sample.
#pragma once

#include <cmath>

namespace modhost::portable {

inline constexpr double kPi = 3.141592653589793238462643383279502884;

// sin(2π · turns).
inline double sinTurns(double turns)
{
    if (!std::isfinite(turns)) return 0.0;
    double r = turns - std::nearbyint(turns);  // [-0.5, 0.5]
    const double sign = r < 0 ? -1.0 : 1.0;
    r = std::fabs(r);
    if (r > 0.25) r = 0.5 - r;                 // sin(π - y) = sin(y); now [0, 0.25]
    const bool use_cos = r > 0.125;            // beyond π/4, cos of the rest
    const double y = 2.0 * kPi * (use_cos ? 0.25 - r : r);
    const double y2 = y * y;
    double p;
    if (use_cos) {
        p = 1.0 - y2 / 2 * (1.0 - y2 / 12 * (1.0 - y2 / 30 * (1.0 - y2 / 56 * (1.0 - y2 / 90 * (1.0 - y2 / 132 *
            (1.0 - y2 / 182 * (1.0 - y2 / 240)))))));
    } else {
        p = y * (1.0 - y2 / 6 * (1.0 - y2 / 20 * (1.0 - y2 / 42 * (1.0 - y2 / 72 * (1.0 - y2 / 110 * (1.0 - y2 / 156 *
            (1.0 - y2 / 210 * (1.0 - y2 / 272))))))));
    }
    return sign * p;
}

inline double exp(double x)
{
    if (!(x < 709.0)) return x != x ? x : HUGE_VAL;
    if (x < -745.0) return 0.0;
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
    const double n = std::nearbyint(x / 0.69314718055994530942);
    const double r = (x - n * kLn2Hi) - n * kLn2Lo;  // |r| <= ln 2 / 2
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 17; ++k) {
        term = term * r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

inline double log(double x)
{
    if (!(x > 0.0)) return x == 0.0 ? -HUGE_VAL : NAN;
    if (!std::isfinite(x)) return x;
    int e = 0;
    double m = std::frexp(x, &e);  // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.18
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double power = s, sum = 0.0;
    for (int k = 1; k <= 29; k += 2) {
        sum += power / k;
        power *= s2;
    }
    return 2.0 * sum + e * 0.69314718055994530942;
}

}  // namespace modhost::portable
