// Coefficient design through the tables against the cookbook, the clamps, the table
// entries, the conversions of both input modes, and the look-ups at the extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "biquad/dsp/design.h"
#include "biquad/dsp/tables.h"
#include "cookbook.h"
#include "fp_guard.h"

namespace {

using namespace biquad;
using biquad_test::db;
using biquad_test::response;

constexpr float kRate = 44100.0f;

struct Designer {
    explicit Designer(float rate = kRate) : tables(tablesFor(rate)), rate(designRate(rate)) {}
    Coefficients design(int type, float hz, float octaves, float gain_db) const
    {
        Coefficients k;
        biquad_test::Truncating mode;
        designFromTables(*tables, rate, type, hz, octaves, gain_db, k);
        return k;
    }
    std::shared_ptr<const Tables> tables;
    DesignRate rate;
};

bool same(const Coefficients& a, const Coefficients& b)
{
    return a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.b1 == b.b1 && a.b2 == b.b2;
}

bool finite(const Coefficients& k)
{
    return std::isfinite(k.a0) && std::isfinite(k.a1) && std::isfinite(k.a2) && std::isfinite(k.b1) && std::isfinite(k.b2);
}

TEST(Tables, NamedEntries)
{
    const auto t = tablesFor(kRate);
    EXPECT_FLOAT_EQ(t->pitch_table[5000], 13.75f);
    EXPECT_FLOAT_EQ(t->pitch_table[5500], 27.5f);
    EXPECT_FLOAT_EQ(t->pitch_table[7500], 440.0f);
    EXPECT_FLOAT_EQ(t->pitch_table[0], static_cast<float>(440.0 * std::pow(2.0, -15.0)));
    EXPECT_EQ(t->level_table[0], -40.0f);
    EXPECT_EQ(t->level_table[199], -40.0f);
    EXPECT_NEAR(t->level_table[200], -39.794f, 1e-3f);
    EXPECT_GT(t->level_table[200], -40.0f);
    EXPECT_FLOAT_EQ(t->level_table[500], 0.0f);
    EXPECT_EQ(t->gain_factor(400), 1.0f);
    EXPECT_FLOAT_EQ(t->gain_factor(0), 0.1f);      // -40 dB: 10^-1
    EXPECT_FLOAT_EQ(t->gain_factor(799), static_cast<float>(std::pow(10.0, 399 * 0.0025)));
    for (int k : {0, 1, 157, 314, 470}) EXPECT_FLOAT_EQ(t->sine_table[static_cast<size_t>(k)], static_cast<float>(std::sin(k / 100.0))) << k;
    for (int k : {0, 1, 10, 850, 869}) EXPECT_FLOAT_EQ(t->sinh_table[static_cast<size_t>(k)], static_cast<float>(std::sinh(k / 10.0))) << k;
}

TEST(Tables, PitchStopsAtNinetyNinePercentOfNyquist)
{
    const auto t = tablesFor(kRate);
    EXPECT_EQ(t->pitch_table[Tables::kPitchEntries - 1], 0.99f * 22050.0f);
    // Below the clamp every 500 entries double the pitch.
    EXPECT_FLOAT_EQ(t->pitch_table[9000], 2.0f * t->pitch_table[8500]);
}

TEST(Tables, ExtraEntriesContinueTheFunctions)
{
    const auto t = tablesFor(kRate);
    for (int k = Tables::kSineEntries; k < Tables::kSineStored; ++k)
        EXPECT_FLOAT_EQ(t->sine_table[static_cast<size_t>(k)], static_cast<float>(std::sin(k / 100.0))) << k;
    EXPECT_FLOAT_EQ(t->gain_factor(-800), 1e-3f);  // -120 dB
    EXPECT_FLOAT_EQ(t->gain_factor(1600), 1e3f);   // +120 dB
}

TEST(Tables, OneSetPerSampleRateSharedAndUnchangedByOtherRates)
{
    const auto a = tablesFor(44100.0f);
    const auto b = tablesFor(44100.0f);
    EXPECT_EQ(a.get(), b.get());
    const float clamp44 = a->pitch_table[Tables::kPitchEntries - 1];
    const auto c = tablesFor(48000.0f);
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(c->pitch_table[Tables::kPitchEntries - 1], 0.99f * 24000.0f);
    EXPECT_EQ(a->pitch_table[Tables::kPitchEntries - 1], clamp44);
}

// Every designed type against the cookbook, at frequencies around the corner.
TEST(Design, EveryTypeMatchesTheCookbookWithinTheTableResolution)
{
    const Designer d;
    struct Setting {
        float hz, octaves, gain_db;
    } settings[] = {{1000, 1, 0}, {1000, 2, 12}, {1000, 0.5f, -9}, {250, 1, 6}, {5000, 1, -12}, {15000, 0.3f, 18}};
    for (const int type : kDesignedTypes) {
        for (const Setting& s : settings) {
            const Coefficients k = d.design(type, s.hz, s.octaves, s.gain_db);
            const auto reference = biquad_test::cookbook(type, biquad_test::exactInputs(s.hz, s.octaves, s.gain_db, kRate));
            for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0}) {
                const double hz = s.hz * ratio;
                if (hz >= kRate / 2 || (type == Notch && ratio == 1.0)) continue;
                const double tolerance = biquad_test::toleranceDb(type, s.hz, s.octaves, s.gain_db, kRate, hz);
                EXPECT_NEAR(db(response(k, hz, kRate)), db(response(reference, hz, kRate)), tolerance)
                    << "type " << type << " f0 " << s.hz << " bw " << s.octaves << " gain " << s.gain_db << " at " << hz;
            }
        }
    }
}

TEST(Design, LowPassAtOneKilohertzMatchesTheCookbookCoefficients)
{
    const Designer d;
    const Coefficients k = d.design(LowPass, 1000.0f, 3.0f, 0.0f);
    const auto in = biquad_test::exactInputs(1000, 3, 0, kRate);
    const auto r = biquad_test::cookbook(LowPass, in);
    // From cookbook.h: sin and cos err by 1.25e-5 at most and sinh by 1.7e-3 relative,
    // so alpha = s·sinh(q) errs by 1.7e-3·alpha (+ the sine's share). A coefficient
    // x/(1 + alpha) then moves by |x|·δalpha/(1 + alpha)², and by 1.25e-5 times its
    // cosine factor (at most 2) over 1 + alpha; 1e-6 covers the float rounding.
    const double alpha = in.s * in.sinh_q;
    const double d_alpha = 1.7e-3 * alpha + 1.25e-5 * in.sinh_q;
    auto tolerance = [&](double numerator) {
        return (std::abs(numerator) + 1.0) * d_alpha / ((1 + alpha) * (1 + alpha)) + 2.0 * 1.25e-5 / (1 + alpha) + 1e-6;
    };
    EXPECT_NEAR(k.a0, r.n0 / r.d0, tolerance(r.n0));
    EXPECT_NEAR(k.a1, r.n1 / r.d0, tolerance(r.n1));
    EXPECT_NEAR(k.a2, r.n2 / r.d0, tolerance(r.n2));
    EXPECT_NEAR(k.b1, r.d1 / r.d0, tolerance(r.d1));
    EXPECT_NEAR(k.b2, r.d2 / r.d0, tolerance(r.d2));
}

TEST(Design, ShelvesAreMirrorImages)
{
    const Designer d;
    for (float gain : {-18.0f, -6.0f, 6.0f, 15.0f}) {
        const Coefficients low = d.design(LowShelf, 1000.0f, 1.0f, gain);
        const Coefficients high = d.design(HighShelf, 1000.0f, 1.0f, gain);
        // Exactly, dB(low) + dB(high) = gain everywhere; the tables move each side by
        // the tolerance derived in cookbook.h.
        for (double hz : {30.0, 200.0, 1000.0, 4000.0, 18000.0}) {
            const double tol = biquad_test::toleranceDb(LowShelf, 1000, 1, gain, kRate, hz) +
                               biquad_test::toleranceDb(HighShelf, 1000, 1, gain, kRate, hz);
            EXPECT_NEAR(db(response(low, hz, kRate)) + db(response(high, hz, kRate)), gain, tol) << gain << " at " << hz;
        }
        const double tol = biquad_test::toleranceDb(LowShelf, 1000, 1, gain, kRate, 1000);
        EXPECT_NEAR(db(response(low, 1000, kRate)), gain / 2, tol);
        EXPECT_NEAR(db(response(high, 1000, kRate)), gain / 2, tol);
        EXPECT_NEAR(db(response(low, 20, kRate)), gain, 0.05);
        EXPECT_NEAR(db(response(high, 20, kRate)), 0.0, 0.05);
    }
}

TEST(Design, ZeroGainIsFlatForThePeakAndShelves)
{
    const Designer d;
    for (int type : {Peak, LowShelf, HighShelf}) {
        const Coefficients k = d.design(type, 1000.0f, 1.0f, 0.0f);
        // A is exactly 1, so numerator and denominator agree up to float rounding.
        for (double hz : {50.0, 1000.0, 10000.0}) EXPECT_NEAR(db(response(k, hz, kRate)), 0.0, 1e-4) << type;
    }
}

TEST(Design, ParametersAUnitIgnores)
{
    const Designer d;
    EXPECT_TRUE(same(d.design(Notch, 1000, 1, 0), d.design(Notch, 1000, 1, 20)));
    EXPECT_TRUE(same(d.design(BandPass, 1000, 1, -10), d.design(BandPass, 1000, 1, 20)));
    EXPECT_TRUE(same(d.design(LowShelf, 1000, 0.5f, 6), d.design(LowShelf, 1000, 4, 6)));
    EXPECT_TRUE(same(d.design(HighShelf, 1000, 0.5f, 6), d.design(HighShelf, 1000, 4, 6)));
    EXPECT_FALSE(same(d.design(Peak, 1000, 1, 0), d.design(Peak, 1000, 1, 6)));
}

TEST(Design, FrequencyAndBandwidthAreForcedIntoRange)
{
    const Designer d;
    struct Case {
        float hz, octaves, same_hz, same_octaves;
    } cases[] = {
        {0.0f, 1.0f, 1e-6f, 1.0f},
        {-50.0f, 1.0f, 1e-6f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1e-6f, 1.0f},
        {22050.0f, 1.0f, 22049.0f, 1.0f},
        {1e9f, 1.0f, 22049.0f, 1.0f},
        {1000.0f, 0.0f, 1000.0f, 1e-6f},
        {1000.0f, -3.0f, 1000.0f, 1e-6f},
        {1000.0f, std::numeric_limits<float>::quiet_NaN(), 1000.0f, 1e-6f},
        {1000.0f, 25.0f, 1000.0f, 20.0f},
    };
    for (const int type : kDesignedTypes)
        for (const Case& c : cases)
            EXPECT_TRUE(same(d.design(type, c.hz, c.octaves, 3.0f), d.design(type, c.same_hz, c.same_octaves, 3.0f)))
                << type << ": " << c.hz << " Hz " << c.octaves << " oct";
}

TEST(Design, TypesOutsideTheDesignedOnesLeaveTheCoefficients)
{
    const Designer d;
    for (int type : {7, 8, -1, 1000}) {
        Coefficients k{1, 2, 3, 4, 5};
        designFromTables(*d.tables, d.rate, type, 1000, 1, 0, k);
        EXPECT_TRUE(same(k, Coefficients{1, 2, 3, 4, 5})) << type;
    }
}

TEST(Design, CosineNearNyquistStaysInsideTheTable)
{
    // In Hz mode the frequency may reach Nyquist - 1 Hz, where the cosine's position
    // passes the last named sine entry.
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 192000.0f}) {
        const Designer d(rate);
        for (const int type : kDesignedTypes) {
            const float hz = rate / 2 - 1.0f;
            const Coefficients k = d.design(type, hz, 1.0f, 6.0f);
            ASSERT_TRUE(finite(k)) << rate << " type " << type;
            // b1 = -2c/(1+alpha)-like terms follow cos w0 = -1 continuously.
            const auto r = biquad_test::cookbook(type, biquad_test::exactInputs(hz, 1, 6, rate));
            EXPECT_NEAR(k.b1, r.d1 / r.d0, 2e-3) << rate << " type " << type;
        }
    }
}

TEST(Design, GainsBeyondTheNamedTableContinueTenToTheGainOverForty)
{
    const Designer d;
    for (float gain : {-60.0f, -40.5f, 39.95f, 45.0f, 90.0f}) {
        const Coefficients k = d.design(Peak, 1000.0f, 1.0f, gain);
        // The peak's gain at f0 is A² = 10^(gain/20); the tolerance is that of the
        // table resolutions (cookbook.h), large for deep, narrow cuts and boosts.
        EXPECT_NEAR(db(response(k, 1000.0, kRate)), gain, biquad_test::toleranceDb(Peak, 1000, 1, gain, kRate, 1000))
            << gain;
    }
    // Past ±120 dB the gain stops at the table's end.
    EXPECT_TRUE(same(d.design(Peak, 1000, 1, 150), d.design(Peak, 1000, 1, 120)));
    EXPECT_TRUE(same(d.design(LowShelf, 1000, 1, -1e30f), d.design(LowShelf, 1000, 1, -120)));
}

TEST(Design, NonFiniteParametersGiveFiniteCoefficients)
{
    const Designer d;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const int type : kDesignedTypes)
        for (float hz : {nan, inf, -inf, 1000.0f})
            for (float octaves : {nan, inf, -inf, 1.0f})
                for (float gain : {nan, inf, -inf, 3.0f})
                    EXPECT_TRUE(finite(d.design(type, hz, octaves, gain))) << type << " " << hz << " " << octaves << " " << gain;
    // A NaN gain is taken as 0 dB.
    EXPECT_TRUE(same(d.design(Peak, 1000, 1, nan), d.design(Peak, 1000, 1, 0)));
}

TEST(Design, NonsenseSampleRatesGiveFiniteFiltersThatDoNotExplode)
{
    // The sanitizer build checks every table read. Whatever rate a host announces, the
    // coefficients are finite and the poles lie inside or on the unit circle (the
    // stability triangle |b2| <= 1, |b1| <= 1 + b2), so the output cannot grow
    // exponentially; 1e-6 allows for the float rounding of coefficients that sit on it.
    for (float rate : {0.0f, -44100.0f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const Designer d(rate);
        ASSERT_TRUE(d.tables) << rate;
        for (const int type : kDesignedTypes)
            for (float hz : {1000.0f, 0.0f, 1e9f}) {
                const Coefficients k = d.design(type, hz, 1.0f, 6.0f);
                EXPECT_TRUE(finite(k)) << "rate " << rate << " type " << type << " " << hz << " Hz";
                EXPECT_LE(std::abs(k.b2), 1.0f + 1e-6f) << "rate " << rate << " type " << type << " " << hz << " Hz";
                EXPECT_LE(std::abs(k.b1), 1.0f + k.b2 + 1e-6f) << "rate " << rate << " type " << type << " " << hz << " Hz";
            }
    }
}

TEST(Volts, FrequencyIsOneVoltPerOctaveFromFourFortyAtFiveVolts)
{
    const auto t = tablesFor(kRate);
    // Position steps are 1/500 V; between entries the linear interpolation of an
    // exponential with ratio 2^(1/500) per step errs by less than 2e-7 relative.
    struct Case {
        float volts;
        double hz;
    } cases[] = {{0, 13.75}, {5, 440}, {6, 880}, {7.5, 440 * std::pow(2.0, 2.5)}, {10, 14080}, {3.333f, 440 * std::pow(2.0, 3.333 - 5)}};
    for (const Case& c : cases)
        EXPECT_NEAR(voltsToHz(*t, c.volts / 10.0f), c.hz, c.hz * 2e-6) << c.volts << " V";
    for (float v : {1.1f, 2.0f, 1e6f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(voltsToHz(*t, v), 0.99f * 22050.0f) << v;
    for (float v : {-1.5f, -1e9f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(voltsToHz(*t, v), t->pitch_table[0]) << v;
}

TEST(Volts, BandwidthFallsFromTwentyOctavesAtZeroVolts)
{
    struct Case {
        float volts, octaves;
    } cases[] = {{0, 20}, {1, 9}, {10, 0}, {-1, 20}, {-5, 20}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(voltsToOctaves(c.volts / 10.0f), c.octaves) << c.volts;
    EXPECT_EQ(voltsToOctaves(std::numeric_limits<float>::quiet_NaN()), 20.0f);
}

TEST(Volts, GainIsHundredTimesLogOfVoltsOverFive)
{
    const auto t = tablesFor(kRate);
    // Level steps are 1/100 V; interpolating 100·log10 between entries errs by at most
    // h²/8·|f''| = (1/8)·(100/ln10)/k² dB, under 2e-3 dB from 2.5 V (k = 250) up.
    struct Case {
        float volts;
        double db;
    } cases[] = {{5, 0}, {9.98f, 100 * std::log10(9.98 / 5)}, {2.5, -100 * std::log10(2.0)}, {7.07f, 100 * std::log10(7.07 / 5)}};
    for (const Case& c : cases) EXPECT_NEAR(voltsToDb(*t, c.volts / 10.0f), c.db, 2e-3) << c.volts << " V";
    for (float v : {0.0f, -3.0f, 1.0f}) EXPECT_EQ(voltsToDb(*t, v / 10.0f), -40.0f) << v;
    EXPECT_NEAR(voltsToDb(*t, 0.199f), -40.0f, 1e-4f);  // 1.99 V
    EXPECT_EQ(voltsToDb(*t, std::numeric_limits<float>::quiet_NaN()), -40.0f);
    EXPECT_EQ(voltsToDb(*t, 1e9f), t->level_table[998]);
}

TEST(Volts, GainStopsAtLevelEntry998FromTenVoltsUp)
{
    // The position's integer part stops at 998 and its fraction is taken before, so
    // every voltage from 9.99 V up reads entry 998, 100·log10(1.996) = 30.0161 dB, plus
    // the fraction of its position times the step to entry 999 (0.0435 dB): a hair for
    // the samples of 9.99, 10 and 12 V (positions 999.00001, 1000 and 1200.00005).
    const auto t = tablesFor(kRate);
    const double last = 100.0 * std::log10(998 * 0.002);
    for (float sample : {0.999f, 1.0f, 1.2f, 10.0f}) EXPECT_NEAR(voltsToDb(*t, sample), last, 1e-5) << sample * 10 << " V";
    EXPECT_EQ(voltsToDb(*t, 1.0f), t->level_table[998]);
}

TEST(Volts, FrequencyStopsAtPitchEntry10998WithItsFraction)
{
    // At 192 kHz nothing in the pitch table reaches 0.99 · Nyquist, so the clamp of the
    // position shows: 12 V reads entry 10998 (about 56164 Hz) plus its position's
    // fraction (0.00024 of the 78 Hz step), and 11.9995 V three quarters of the way to
    // entry 10999 (56223 Hz); never the last entry (56242 Hz) whole.
    const auto t = tablesFor(192000.0f);
    const double entry_10998 = t->pitch_table[10998], step = t->pitch_table[10999] - entry_10998;
    EXPECT_NEAR(entry_10998, 440.0 * std::pow(2.0, 5998 * 0.002 - 5.0), 0.01);
    EXPECT_NEAR(entry_10998, 56164.0, 1.0);
    EXPECT_NEAR(voltsToHz(*t, 1.2f), entry_10998 + 0.00024 * step, 0.01);
    EXPECT_NEAR(voltsToHz(*t, 1.19995f), entry_10998 + 0.75 * step, 0.01);
    EXPECT_NEAR(voltsToHz(*t, 1.19995f), 56223.0, 1.0);
    EXPECT_EQ(voltsToHz(*t, 5.0f), t->pitch_table[10998]);  // 50 V: position 30000, no fraction
}

}  // namespace
