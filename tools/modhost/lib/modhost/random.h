// The seeded generator of the validator and of the randomised tests (64-bit linear
// congruence, top bits out): the same numbers on every target, so that a seed repeats a
// run anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace modhost {

class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed ^ 0x9E3779B97F4A7C15ull) { next(); }
    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 32);
    }
    // 0 .. n-1; n > 0.
    int32_t below(int32_t n) { return static_cast<int32_t>((uint64_t{next()} * static_cast<uint32_t>(n)) >> 32); }
    // least .. most, both included.
    int64_t between(int64_t least, int64_t most)
    {
        const uint64_t span = static_cast<uint64_t>(most - least) + 1;
        const uint64_t wide = (uint64_t{next()} << 32) | next();
        return span == 0 ? static_cast<int64_t>(wide) : least + static_cast<int64_t>(wide % span);
    }
    bool chance(int32_t one_in) { return below(one_in) == 0; }
    double unit() { return next() * (1.0 / 4294967296.0); }
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<size_t>(below(static_cast<int32_t>(items.size())))]; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) { return items[below(static_cast<int32_t>(N))]; }

private:
    uint64_t m_state;
};

}  // namespace modhost
