#include "raster.h"

#include <algorithm>

namespace platform::raster {
namespace {

// Line arithmetic needs products of two 33-bit values.
#if !defined(__SIZEOF_INT128__)
#error "the rasterizer needs a 128-bit integer type"
#endif
using Wide = __int128;

// The cosmetic patterns as gdi32 draws them (measured under Wine, in pixels): dot 3 on 3 off;
// dash 18 on 6 off; dash-dot 9 on 6 off 3 on 6 off.
constexpr bool kDot[6] = {1, 1, 1, 0, 0, 0};
constexpr bool kDash[24] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
constexpr bool kDashDot[24] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};

Wide ceilDiv(Wide a, Wide b)  // b > 0
{
    const Wide q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// One line in major/minor terms: pixel i is at major M0 + sM * i and minor
// m0 + sm * off(i), off(i) = floor((2 i B + A - bias) / 2A). The bias of 1 sends a tie
// toward the start's side of the minor axis, 0 away from it.
struct Axes {
    int64_t A, B;     // major and minor lengths, A >= B, A > 0
    int64_t M0, m0;   // start
    int64_t sM, sm;   // directions, +1 or -1
    int64_t bias;
    bool shallow;     // x is the major axis
};

Axes axesOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // A tie takes the smaller minor coordinate: toward the start when the minor axis
    // increases, away from it when it decreases.
    if (adx >= ady) return Axes{adx, ady, x0, y0, sx, sy, sy > 0 ? 1 : 0, true};
    return Axes{ady, adx, y0, x0, sy, sx, sx > 0 ? 1 : 0, false};
}

int64_t offsetAt(const Axes& a, int64_t i)
{
    return static_cast<int64_t>((Wide{2} * i * a.B + a.A - a.bias) / (Wide{2} * a.A));
}

// The i range [lo, hi] that keeps `start + step * i` within [0, extent - 1].
void stepRange(int64_t start, int64_t step, int64_t extent, int64_t& lo, int64_t& hi)
{
    if (step > 0) {
        lo = -start;
        hi = extent - 1 - start;
    } else {
        lo = start - (extent - 1);
        hi = start;
    }
}

template <bool Dashed>
void step(Pixel* p, int64_t count, int64_t major_step, int64_t minor_step, int64_t rem, int64_t rem_step,
          int64_t rem_wrap, const LinePaint& paint, uint32_t pos)
{
    for (int64_t k = 0; k < count; ++k) {
        if constexpr (Dashed) {
            if (paint.dashes.on[pos]) *p = paint.pixel;
            else if (paint.fill_gaps) *p = paint.gap;
            if (++pos == paint.dashes.period) pos = 0;
        } else {
            *p = paint.pixel;
        }
        p += major_step;
        rem += rem_step;
        if (rem >= rem_wrap) {
            rem -= rem_wrap;
            p += minor_step;
        }
    }
}

}  // namespace

void fillRect(const Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel pixel)
{
    int64_t x0 = left, x1 = right, y0 = top, y1 = bottom;
    if (x0 > x1) std::swap(x0, x1), ++x0, ++x1;
    if (y0 > y1) std::swap(y0, y1), ++y0, ++y1;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, canvas.width);
    y1 = std::min<int64_t>(y1, canvas.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y)
        std::fill(canvas.pixels + y * canvas.width + x0, canvas.pixels + y * canvas.width + x1, pixel);
}

Dashes dashesForStyle(int32_t style)
{
    switch (style) {
    case 1: return Dashes{kDash, 24};
    case 2: return Dashes{kDot, 6};
    case 3: return Dashes{kDashDot, 24};
    default: return Dashes{};
    }
}

int64_t lineLength(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

LinePixel linePixel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t i)
{
    if (lineLength(x0, y0, x1, y1) == 0) return LinePixel{x0, y0};
    const Axes a = axesOf(x0, y0, x1, y1);
    const int64_t major = a.M0 + a.sM * i, minor = a.m0 + a.sm * offsetAt(a, i);
    return a.shallow ? LinePixel{major, minor} : LinePixel{minor, major};
}

int64_t drawLine(const Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const LinePaint& paint,
                 uint64_t phase)
{
    const int64_t n = lineLength(x0, y0, x1, y1);
    if (n == 0 || canvas.width <= 0 || canvas.height <= 0) return n;
    const Axes a = axesOf(x0, y0, x1, y1);
    const bool shallow = a.shallow;
    const int64_t major_extent = shallow ? canvas.width : canvas.height;
    const int64_t minor_extent = shallow ? canvas.height : canvas.width;

    // Steps whose major coordinate is on the canvas.
    int64_t lo = 0, hi = 0;
    stepRange(a.M0, a.sM, major_extent, lo, hi);
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, n - 1);
    // Steps whose minor coordinate is on the canvas: off(i) is non-decreasing, so the
    // first step reaching an offset follows from solving off(i) >= k.
    int64_t off_lo = 0, off_hi = 0;
    stepRange(a.m0, a.sm, minor_extent, off_lo, off_hi);
    if (a.B == 0) {
        if (off_lo > 0 || off_hi < 0) return n;
    } else {
        auto firstReaching = [&](int64_t k) {
            return ceilDiv(Wide{2} * a.A * k - a.A + a.bias, Wide{2} * a.B);
        };
        const Wide first = firstReaching(off_lo);
        if (first > lo) lo = first > hi ? hi + 1 : static_cast<int64_t>(first);
        if (off_hi < a.B) {  // otherwise the line never leaves on that side
            const Wide last = firstReaching(off_hi + 1) - 1;
            if (last < hi) hi = last < lo ? lo - 1 : static_cast<int64_t>(last);
        }
    }
    if (lo > hi) return n;

    const Wide num = Wide{2} * lo * a.B + a.A - a.bias;
    const int64_t off = static_cast<int64_t>(num / (Wide{2} * a.A));
    const int64_t rem = static_cast<int64_t>(num % (Wide{2} * a.A));
    const int64_t major = a.M0 + a.sM * lo, minor = a.m0 + a.sm * off;
    const int64_t x = shallow ? major : minor, y = shallow ? minor : major;
    Pixel* p = canvas.pixels + y * canvas.width + x;
    const int64_t major_step = shallow ? a.sM : a.sM * canvas.width;
    const int64_t minor_step = shallow ? a.sm * canvas.width : a.sm;
    if (paint.dashes.on) {
        const uint32_t pos = static_cast<uint32_t>((phase + static_cast<uint64_t>(lo)) % paint.dashes.period);
        step<true>(p, hi - lo + 1, major_step, minor_step, rem, 2 * a.B, 2 * a.A, paint, pos);
    } else {
        step<false>(p, hi - lo + 1, major_step, minor_step, rem, 2 * a.B, 2 * a.A, paint, 0);
    }
    return n;
}

}  // namespace platform::raster
