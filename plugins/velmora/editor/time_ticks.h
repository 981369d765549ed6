// The time axis's ticks: one every 10 time units, 6 pixels long on each second and 3
// pixels otherwise, the short ones only from zoom 0.1 up. Which pixel columns get a
// tick, and how long it is.
#pragma once

#include <algorithm>
#include <cstdint>

#include "velmora/editor/view_mapping.h"

namespace velmora {

inline constexpr int32_t kSecondTickPx = 6;
inline constexpr int32_t kShortTickPx = 3;
inline constexpr double kShortTicksFromZoom = 0.1;

struct TimeTick {
    int32_t x;          // column; the tick runs up from the bottom edge
    int32_t length_px;  // kSecondTickPx or kShortTickPx
};

// Tick i (i = 0, 2, 4 ... up to last()) marks time 5 i units.
class TimeTicks {
public:
    TimeTicks(int32_t width_px, float zoom, float scroll_px)
        : m_width(width_px), m_zoom(zoom), m_scroll(scroll_px),
          // trunc(W / z), the quotient in single precision like the scales.
          m_last(truncToInt(static_cast<double>(static_cast<float>(width_px) / zoom))),
          m_half_width_zoom(0.5 * width_px * static_cast<double>(zoom))
    {
    }

    int64_t last() const { return m_last; }

    // trunc(d - s) + 1, d = 0.1 i (0.5 W z) the position of time 5 i in pixels.
    int32_t column(int64_t i) const
    {
        const double d = 0.1 * static_cast<double>(i) * m_half_width_zoom;
        return static_cast<int32_t>(std::min<int64_t>(int64_t{truncToInt(d - m_scroll)} + 1, INT32_MAX));
    }

    // 0 for a tick that is not drawn.
    int32_t length(int64_t i) const
    {
        if (i % 20 == 0) return kSecondTickPx;
        return static_cast<double>(m_zoom) >= kShortTicksFromZoom ? kShortTickPx : 0;
    }

    // The rule as it stands: every tick up to last(), in order. Its count is W / z, which
    // grows without bound as the zoom nears 0; the tests compare eachInArea with it.
    template <typename Emit>
    void eachPlain(Emit emit) const
    {
        for (int64_t i = 0; i <= m_last; i += 2)
            if (const int32_t length_px = length(i)) emit(TimeTick{column(i), length_px});
    }

    // The same pixels in columns 0 ... W: each column once, left to right, with the
    // longest tick that lands there (a longer tick covers a shorter one). Columns are
    // found by galloping over the ticks that share one, so a paint costs at most one
    // tick of some 60 steps per column, whatever the zoom; ticks right of W lie outside
    // the area and are not drawn. Only the columns from `first_column` to `last_column`
    // are walked, the ones the device context can show: a window the host claims far
    // wider than its surface then costs no more than the surface.
    template <typename Emit>
    void eachInArea(Emit emit, int32_t first_column = INT32_MIN, int32_t last_column = INT32_MAX) const
    {
        if (m_last < 0) return;
        const int32_t right = std::min(m_width, last_column);
        const int64_t pairs = m_last / 2;  // k = i / 2 runs 0 ... pairs
        int64_t k = firstBeyond(static_cast<int32_t>(std::max<int64_t>(-1, int64_t{first_column} - 1)), 0, pairs);
        while (k <= pairs) {
            const int32_t x = column(2 * k);
            if (x > right) break;
            const int64_t next = firstBeyond(x, k, pairs);
            // A second's tick (i a multiple of 20) among k ... next - 1?
            const bool second = (next - 1) / 10 * 10 >= k;
            if (second) emit(TimeTick{x, kSecondTickPx});
            else if (const int32_t length_px = length(2 * k)) emit(TimeTick{x, length_px});
            k = next;
        }
    }

private:
    // The first k >= from whose column exceeds x, or pairs + 1: columns never fall as
    // k grows, so gallop from `from`, then halve the interval.
    int64_t firstBeyond(int32_t x, int64_t from, int64_t pairs) const
    {
        if (column(2 * from) > x) return from;
        int64_t below = from, above = pairs + 1;
        for (int64_t step = 1;; step *= 2) {
            if (step > pairs - below) break;
            if (column(2 * (below + step)) > x) {
                above = below + step;
                break;
            }
            below += step;
        }
        while (above - below > 1) {
            const int64_t middle = below + (above - below) / 2;
            if (column(2 * middle) > x) above = middle;
            else below = middle;
        }
        return above;
    }

    int32_t m_width;
    float m_zoom;
    float m_scroll;
    int64_t m_last;
    double m_half_width_zoom;
};

}  // namespace velmora
