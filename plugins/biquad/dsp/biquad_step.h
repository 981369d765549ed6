// One sample of the direct-form-I difference equation, with the output flush.
#pragma once

#include "biquad/dsp/design.h"

namespace biquad {

// The difference equation's memory: the last two inputs and outputs (x1, y1 newer).
struct FilterState {
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;
};

// Accumulated in double, in this order, and rounded to single precision once when
// stored; zero and subnormal outputs are kept as +0 so that they never recirculate.
inline float biquad_step(const Coefficients& c, FilterState& s, float x)
{
    double y = static_cast<double>(c.a2) * s.x2 + static_cast<double>(c.a1) * s.x1;
    y += static_cast<double>(c.a0) * x;
    y -= static_cast<double>(c.b2) * s.y2;
    y -= static_cast<double>(c.b1) * s.y1;
    float out = static_cast<float>(y);
    if (zeroOrSubnormal(out)) out = 0.0f;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = out;
    return out;
}

}  // namespace biquad
