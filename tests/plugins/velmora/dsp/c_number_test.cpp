// The texts' number reader against the C library's own strtod and strtoll, on a table
// of awkward tokens and on random ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "support/random.h"
#include "velmora/dsp/c_number.h"

using namespace velmora;

namespace {

// The same double, or NaN on both sides with the same sign (the reader keeps no payload).
::testing::AssertionResult sameDouble(const std::string& token, double ours, double theirs)
{
    // NaN never equals itself, so it is matched by sign alone. Everything else is compared by its
    // bytes, because == would let -0 pass for +0, a difference that tokens such as "-0" are there
    // to catch.
    const bool same = (std::isnan(ours) && std::isnan(theirs))
                          ? std::signbit(ours) == std::signbit(theirs)
                          : std::memcmp(&ours, &theirs, sizeof ours) == 0;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << token << "\": ours " << ours << " (signbit " << std::signbit(ours)
                                         << "), strtod " << theirs << " (signbit " << std::signbit(theirs) << ")";
}

// When strtod converts nothing it answers zero; one Windows C library gives it the sign
// it skipped, but the reader answers +0 on every target, as glibc does.
double cStrtod(const std::string& token)
{
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    return end == token.c_str() ? 0.0 : value;
}

int32_t cAtoiSaturated(const std::string& token)
{
    errno = 0;
    // strtoll saturates at 64 bits by itself, so "99999999999999999999" arrives as the largest
    // long long and is then clamped to 2147483647. The limits must be tested before the cast,
    // which would otherwise drop the high bits.
    const long long v = std::strtoll(token.c_str(), nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

using test_support::Random;

}  // namespace

TEST(CNumberReading, AgreesWithStrtodOnAwkwardTokens)
{
    // Long enough to push the digits alone out of a double's range: "0." + zeros + "1" is 1e-401
    // and gives 0, while "1" + zeros + "e-10" is 1e390 and gives infinity.
    const std::string zeros(400, '0');
    // Many tokens break off midway, so that only a prefix counts: "1e+" is 1 and "0xg" is 0.
    // Others sit on rounding edges: 2.4703282292062328e-324 is just over half the smallest
    // subnormal and rounds up to it, whereas 0x1p-1075 is exactly half and rounds to even, to 0.
    const std::string tokens[] = {
        "", " ", "0", "-0", "+0", "0.", ".5", "-.5", ".", "-.", "-", "+", "-x", "-abc", "--1", "+-1", "abc",
        "  0.5xyz", "\t\n\v\f\r 7", "-2.5e-004", "2.5e-4", "1e", "1e+", "1e-", "1e+5", "1E5", ".e1", "5.e-002",
        "1e999", "-1e999", "1e-999", "1e-310", "4.9e-324", "2.4703282292062328e-324", "1.7976931348623157e308",
        "1.7976931348623159e308", "0x10", "0X1p3", "0x", "0xg", "0x.", "0x.8", "0x1.", "0x1.p3", "0x1p-2000",
        "0x1p+-1", "0x1p", "0x1P+4", "-0x1.8p1", "0x1p-1074", "0x1p-1075", "0x1p1024", "0x0p99999999999",
        "0." + zeros + "1", "0." + zeros + "1e+10", "1" + zeros + "e-10", "1" + zeros, "0" + zeros + "1",
        "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999", "inf", "-inf", "INF", "infinity",
        "Infinite", "infinit", "nan", "-nan", "NaN(123)", "nan(", "nanx", "in", "na", "1,5", "1.5,", "3.402823e+038",
        "9999999999999999999999999999", "0.000000000000000000000000000000000000000000001",
    };
    for (const std::string& token : tokens) EXPECT_TRUE(sameDouble(token, parseLeadingDouble(token), cStrtod(token)));
}

TEST(CNumberReading, AgreesWithStrtodOnRandomTokens)
{
    static const char alphabet[] = "0123456789012345.eE+-xXpPabcdefABCF inftyNAn(_)";
    Random r{2024};
    for (int round = 0; round < 40000; ++round) {
        std::string token;
        const int length = r.below(24);
        // The - 1 leaves out the terminating null, which would end the token early for strtod but
        // not for a reader that goes by the string's length.
        for (int i = 0; i < length; ++i) token += alphabet[r.below(sizeof alphabet - 1)];
        // Now and then a long run of zeros goes in at any position, the end included, to reach
        // extreme magnitudes that a short token seldom has.
        if (r.below(8) == 0) token.insert(r.below(static_cast<int>(token.size()) + 1), std::string(r.below(400), '0'));
        ASSERT_TRUE(sameDouble(token, parseLeadingDouble(token), cStrtod(token)));
    }
}

TEST(CNumberReading, IntegersAgreeWithStrtollSaturatedTo32Bits)
{
    // "2.5e-004" stops at the point and gives 2, and "0x10" gives 0 because the base is fixed at
    // ten. The values around 2147483647 and -2147483648 test both sides of each limit.
    const std::string tokens[] = {"200", " -17abc", "2.5e-004", "x", "", "-", "+5", "+-5", "99999999999999999999",
                                  "-99999999999999999999", "2147483647", "2147483648", "-2147483648", "-2147483649",
                                  "0x10", "  \t42", "007"};
    for (const std::string& token : tokens) EXPECT_EQ(parseLeadingInt(token), cAtoiSaturated(token)) << token;
    Random r{99};
    static const char alphabet[] = "0123456789 +-x.e";
    for (int round = 0; round < 20000; ++round) {
        std::string token;
        // At most 13 characters can pass the 32-bit limits but not the 64-bit ones, so only the
        // table above covers saturation inside strtoll.
        const int length = r.below(14);
        for (int i = 0; i < length; ++i) token += alphabet[r.below(sizeof alphabet - 1)];
        ASSERT_EQ(parseLeadingInt(token), cAtoiSaturated(token)) << token;
    }
}
