// A small seeded generator for randomised tests: the same cases on every platform.
#pragma once

#include <cstdint>

namespace test_support {

struct Random {
    uint64_t state;

    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int one_in) { return below(one_in) == 0; }
    double unit() { return next() / 4294967296.0; }
};

}  // namespace test_support
