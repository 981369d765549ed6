// The floating-point control word on each target's real unit: masking at open, the
// truncating design word while a scope lives, the word to return to afterwards, and
// nothing of it on another thread.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "platform/fp_mode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using platform::ControlWord;

// Kept out of the compiler's reach, so the arithmetic happens at run time.
volatile float g_one = 1.0f, g_three = 3.0f, g_zero = 0.0f, g_huge = 3e38f;

float third() { return g_one / g_three; }

// Leaves the thread's word as the test found it.
class ControlWordTest : public ::testing::Test {
protected:
    void TearDown() override { platform::writeControlWord(m_word); }
    const ControlWord m_word = platform::readControlWord();
};

TEST_F(ControlWordTest, TruncatesWhileAScopeLivesAndRestoresTheWordAfter)
{
    ASSERT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
    const ControlWord nearest_word = platform::readControlWord();
    const float nearest = third();  // 1/3 rounds up to nearest in single precision
    float truncated;
    {
        platform::ScopedControlWord mode(platform::truncatingWord(nearest_word), nearest_word);
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
        truncated = third();
    }
    EXPECT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
    EXPECT_EQ(platform::readControlWord(), nearest_word);
    EXPECT_EQ(truncated, std::nextafter(nearest, 0.0f));
    EXPECT_LT(static_cast<double>(truncated), 1.0 / 3.0);
    EXPECT_GT(static_cast<double>(nearest), 1.0 / 3.0);
    EXPECT_EQ(third(), nearest);
}

TEST_F(ControlWordTest, TheTruncatingWordMasksEveryException)
{
    const ControlWord word = platform::readControlWord();
    platform::ScopedControlWord mode(platform::truncatingWord(word), word);
    EXPECT_TRUE(platform::allExceptionsMasked());
    EXPECT_TRUE(std::isinf(g_one / g_zero));  // would trap if unmasked
}

TEST_F(ControlWordTest, ScopesEndInTheWordTheyWereGiven)
{
    const ControlWord nearest = platform::readControlWord();
    const ControlWord truncating = platform::truncatingWord(nearest);
    {
        platform::ScopedControlWord outer(truncating, nearest);
        {
            // An inner scope that ends in the truncating word leaves the outer one's.
            platform::ScopedControlWord inner(truncating, truncating);
            EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
        }
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
    }
    EXPECT_EQ(platform::currentRounding(), platform::Rounding::Nearest);
}

#if defined(__x86_64__) || defined(__i386__)
TEST_F(ControlWordTest, MaskingAllExceptionsKeepsRoundingAndAnswersTheWordInForce)
{
    // A thread that rounds upward and traps on overflow and invalid operations.
    const ControlWord trapping{static_cast<uint16_t>((m_word.sse & ~0x0480u & ~0x6000u) | 0x4000u), m_word.x87};
    platform::writeControlWord(trapping);
    const ControlWord masked = platform::maskAllExceptions();
    EXPECT_EQ(platform::readControlWord(), masked);
    EXPECT_TRUE(platform::allExceptionsMasked());
    EXPECT_EQ(platform::currentRounding(), platform::Rounding::Up);
    EXPECT_EQ(masked.sse, trapping.sse | 0x1F80u);
    EXPECT_TRUE(std::isinf(g_huge * g_huge));  // would trap if unmasked
    // The design word adds truncation and keeps everything else of it.
    const ControlWord design = platform::truncatingWord(masked);
    EXPECT_EQ(design.sse, masked.sse | 0x6000u);
#if defined(__i386__)
    EXPECT_EQ(design.x87, masked.x87 | 0x0C3Fu);
    EXPECT_EQ(design.x87 & 0x0300u, m_word.x87 & 0x0300u) << "precision control unchanged";
#endif
}

TEST_F(ControlWordTest, WritingTheWordLeavesTheThreadsStatusFlags)
{
    volatile float inexact = g_one / g_three;  // sets the precision flag
    (void)inexact;
    const unsigned flags = _mm_getcsr() & 0x3Fu;
    ASSERT_NE(flags & 0x20u, 0u);
    platform::writeControlWord(platform::truncatingWord(m_word));
    EXPECT_EQ(_mm_getcsr() & 0x3Fu, flags);
    platform::writeControlWord(m_word);
    EXPECT_EQ(_mm_getcsr() & 0x3Fu, flags);
}
#endif

TEST_F(ControlWordTest, AnotherThreadKeepsItsOwnMode)
{
    // The other thread is running before the word is written here, and looks at its
    // own mode while the scope is alive.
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
        platform::ScopedControlWord mode(platform::truncatingWord(m_word), m_word);
        entered.set_value();
        worker.join();
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::TowardZero);
    }
    EXPECT_EQ(seen, platform::Rounding::Nearest);
    EXPECT_EQ(other, nearest);
}

}  // namespace
