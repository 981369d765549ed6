// The design-mode guard: truncation and masked exceptions while it lives, the
// thread's own mode afterwards, on each target's real floating-point unit.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "platform/fp_mode.h"

namespace {

// Kept out of the compiler's reach, so the division happens at run time.
volatile float g_one = 1.0f, g_three = 3.0f, g_zero = 0.0f;

float third() { return g_one / g_three; }

TEST(DesignFpMode, TruncatesWhileAliveAndRestoresNearestAfter)
{
    ASSERT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
    const float nearest = third();  // 1/3 rounds up to nearest in single precision
    float truncated;
    {
        platform::DesignFpMode mode;
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
        truncated = third();
    }
    EXPECT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
    EXPECT_EQ(truncated, std::nextafter(nearest, 0.0f));
    EXPECT_LT(static_cast<double>(truncated), 1.0 / 3.0);
    EXPECT_GT(static_cast<double>(nearest), 1.0 / 3.0);
    EXPECT_EQ(third(), nearest);
}

TEST(DesignFpMode, MasksEveryExceptionInside)
{
    platform::DesignFpMode mode;
    EXPECT_TRUE(platform::allExceptionsMasked());
    EXPECT_TRUE(std::isinf(g_one / g_zero));  // would trap if unmasked
}

TEST(DesignFpMode, NestedGuardsRestoreInOrder)
{
    {
        platform::DesignFpMode outer;
        {
            platform::DesignFpMode inner;
            EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
        }
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
    }
    EXPECT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
}

TEST(DesignFpMode, AnotherThreadKeepsItsOwnMode)
{
    // The other thread is running before the guard is entered here, and looks at its
    // own mode while the guard is alive.
    std::promise<void> entered;
    platform::Rounding seen = platform::Rounding::TowardZero;
    float other = 0.0f;
    std::thread worker([&, ready = entered.get_future()]() mutable {
        ready.wait();
        seen = platform::currentRounding();
        other = third();
    });
    const float nearest = third();
    {
        platform::DesignFpMode mode;
        entered.set_value();
        worker.join();
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
    }
    EXPECT_EQ(seen, platform::Rounding::Nearest);
    EXPECT_EQ(other, nearest);
}

}  // namespace
