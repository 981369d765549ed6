// The cookbook biquads evaluated in double precision with the C library's functions,
// and the analytic response of a set of coefficients: the references of the tests.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>

#include "biquad/dsp/design.h"

namespace biquad_test {

struct Reference {
    double n0, n1, n2, d0, d1, d2;
};

// The transcendental values a design is built from; the table-driven design gets each
// of them from an interpolated table, the reference from libm.
struct DesignInputs {
    double s, c, sinh_q, A;
};

inline DesignInputs exactInputs(double hz, double octaves, double db, double rate)
{
    const double w0 = 2.0 * std::numbers::pi * hz / rate;
    const double s = std::sin(w0);
    return {s, std::cos(w0), std::sinh(std::log(2.0) / 2.0 * octaves * w0 / s), std::pow(10.0, db / 40.0)};
}

inline Reference cookbook(int type, const DesignInputs& in)
{
    const double s = in.s, c = in.c, A = in.A, alpha = s * in.sinh_q, beta = std::sqrt(2.0 * A) * s;
    switch (type) {
    case biquad::LowPass: return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case biquad::HighPass: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case biquad::BandPass: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
    case biquad::Notch: return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
    case biquad::Peak: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    case biquad::LowShelf:
        return {A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
                (A + 1) + (A - 1) * c + beta,       -2 * ((A - 1) + (A + 1) * c),    (A + 1) + (A - 1) * c - beta};
    default:
        return {A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
                (A + 1) - (A - 1) * c + beta,       2 * ((A - 1) - (A + 1) * c),      (A + 1) - (A - 1) * c - beta};
    }
}

inline std::complex<double> response(const Reference& r, double hz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    return (r.n0 + r.n1 * z1 + r.n2 * z1 * z1) / (r.d0 + r.d1 * z1 + r.d2 * z1 * z1);
}

inline std::complex<double> response(const biquad::Coefficients& k, double hz, double rate)
{
    return response(Reference{k.a0, k.a1, k.a2, 1.0, k.b1, k.b2}, hz, rate);
}

inline double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// How far the table-driven response may lie from the reference at `hz`, derived from
// the table resolutions. Linear interpolation of f over a step h errs by at most
// h²/8 · max|f''|:
//   sin, cos: h = 0.01 rad, |f''| <= 1      -> 1.25e-5 absolute;
//   sinh:     h = 0.1,      f'' = sinh      -> relative error at most 1.7e-3: the
//             worst step is the first, where the chord q·sinh(0.1)/0.1 lies
//             sinh(0.1)/0.1 - 1 = 1.67e-3 above sinh q; further out h²/8 = 1.25e-3;
//   A:        h = 0.1 dB,   f'' = (ln10/400)²·A per dB² -> 4.2e-6 relative.
// Each input is moved to both ends of its bound and the largest change of the
// response is the tolerance, doubled for the single-precision rounding of the
// intermediate values and coefficients (about 6e-8 relative each), plus 1e-4 dB.
inline double toleranceDb(int type, double f0, double octaves, double gain_db, double rate, double hz)
{
    const DesignInputs exact = exactInputs(f0, octaves, gain_db, rate);
    const double reference = db(response(cookbook(type, exact), hz, rate));
    double worst = 0.0;
    for (int corner = 0; corner < 16; ++corner) {
        DesignInputs in = exact;
        in.s += (corner & 1 ? 1 : -1) * 1.25e-5;
        in.c += (corner & 2 ? 1 : -1) * 1.25e-5;
        in.sinh_q *= 1.0 + (corner & 4 ? 1 : -1) * 1.7e-3;
        in.A *= 1.0 + (corner & 8 ? 1 : -1) * 4.2e-6;
        // alpha = s·sinh(q) with q = ln2/2·BW·w0/s: q moves with s as well.
        const double w0 = 2.0 * std::numbers::pi * f0 / rate;
        in.sinh_q *= std::sinh(std::log(2.0) / 2.0 * octaves * w0 / in.s) / std::sinh(std::log(2.0) / 2.0 * octaves * w0 / exact.s);
        worst = std::max(worst, std::abs(db(response(cookbook(type, in), hz, rate)) - reference));
    }
    return 2.0 * worst + 1e-4;
}

}  // namespace biquad_test
