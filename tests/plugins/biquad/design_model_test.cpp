// The design and both input-mode conversions against a model written straight from
// their definition: every expression evaluated in double, and rounded to single
// precision only where a named value is stored (w0, s, c, q, alpha, A, beta, the six
// terms, g, the coefficients, and the three converted parameters). Table positions
// and interpolation fractions are never stored. Bit for bit, over many settings, under
// round-to-nearest (the design at open) and under the truncating design word.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "biquad/dsp/design.h"
#include "biquad/dsp/tables.h"
#include "fp_guard.h"
#include "support/bits.h"
#include "support/random.h"

namespace {

using biquad::Coefficients;
using biquad::Tables;
using test_support::bits;

// Nine significant digits are enough to tell any two different finite floats apart, so a mismatch
// in the last bit is visible in the message.
std::string describe(const Coefficients& k)
{
    char text[160];
    std::snprintf(text, sizeof text, "{%.9g %.9g %.9g %.9g %.9g}", static_cast<double>(k.a0), static_cast<double>(k.a1),
                  static_cast<double>(k.a2), static_cast<double>(k.b1), static_cast<double>(k.b2));
    return text;
}

// The sign of a zero counts here as well: the band-pass a1 is a zero, and a -0 in place of the
// model's +0 is a mismatch.
bool identical(const Coefficients& a, const Coefficients& b)
{
    return bits(a.a0) == bits(b.a0) && bits(a.a1) == bits(b.a1) && bits(a.a2) == bits(b.a2) &&
           bits(a.b1) == bits(b.b1) && bits(a.b2) == bits(b.b2);
}

// T[i] + (T[i+1] - T[i]) * f with i the truncated position and f what is left of it.
double lookUp(const float* table, double position)
{
    // Truncation equals rounding down only for positions of zero or more, and entry i + 1 is read
    // too, so the caller must keep the position below the last entry.
    const int i = static_cast<int>(position);
    const double f = position - i;
    // The cast makes the subtraction a double one; subtracting two floats would round the
    // difference to single precision first.
    return table[i] + (static_cast<double>(table[i + 1]) - table[i]) * f;
}

// The quarter period in sine-table steps, a constant of the design.
constexpr double kQuarterPeriod = std::numbers::pi * 0.5 * 100.0;

// Keeps a reference to the tables, so their owner must outlive the model. The two rate values are
// rounded when the model is built, so it has to be constructed under the same rounding mode as the
// DesignRate it is compared with.
struct Model {
    explicit Model(const Tables& tables, float sample_rate) : t(tables)
    {
        // 2π is rounded once when the library loads, under no design word.
        constexpr float two_pi = static_cast<float>(std::numbers::pi * 2.0);
        nyquist = static_cast<float>(static_cast<double>(sample_rate) * 0.5);
        radians_per_hz = static_cast<float>(static_cast<double>(two_pi) / sample_rate);
    }

    // Only where the sine, cosine and gain positions stay inside the named tables.
    Coefficients design(int type, float frequency, float bandwidth, float gain) const
    {
        // The negated comparisons send NaN the same way as zero and negatives. At 44.1 kHz, 22050
        // Hz or more becomes 22049 Hz.
        if (!(frequency > 0.0f)) frequency = 1e-6f;
        else if (!(frequency < nyquist)) frequency = static_cast<float>(static_cast<double>(nyquist) - 1.0);
        if (!(bandwidth > 0.0f)) bandwidth = 1e-6f;
        else if (bandwidth > 20.0f) bandwidth = 20.0f;

        // At 1000 Hz and 44.1 kHz, w0 is about 0.14248. The sine is then read at position 14.248,
        // entry 14, and the cosine a quarter period further on at 171.327, entry 171 of the same
        // table.
        const float w0 = static_cast<float>(static_cast<double>(frequency) * radians_per_hz);
        const float s = static_cast<float>(lookUp(t.sine_table.data(), w0 * 100.0));
        const float c = static_cast<float>(lookUp(t.sine_table.data(), w0 * 100.0 + kQuarterPeriod));
        float alpha = 0.0f;
        // A sine of zero would be a divisor in q, so alpha stays 0 in that case.
        if (s != 0.0f) {
            float q = static_cast<float>(std::numbers::ln2 * 0.5 * bandwidth * w0 / s);
            // The cap keeps the position at 850 or below, inside the sinh table; sinh(85) is about
            // 4.1e36, which a float still holds.
            if (q > 85.0f) q = 85.0f;
            // The looked-up sinh is multiplied while still a double; storing it in a float first
            // would add a rounding the definition does not have.
            alpha = static_cast<float>(s * lookUp(t.sinh_table.data(), q * 10.0));
        }
        float A = 1.0f;
        // Only the peak and the two shelves use the gain; for the other types A stays exactly 1
        // and the gain is not even looked at.
        if (type >= 4 && type <= 6) {
            // Tenths of a dB counted from -40: 6 dB is position 460, where A = 10^(6/40), about
            // 1.4125. Truncation is right here only from -40 dB up, where the position is not
            // negative.
            const double position = gain * 10.0 + 400.0;
            const int i = static_cast<int>(position);
            const double f = position - i;
            A = static_cast<float>(t.gain_factor(i) + (static_cast<double>(t.gain_factor(i + 1)) - t.gain_factor(i)) * f);
        }

        // Widening the stored values first makes all the term expressions below double ones; beta
        // is the exception, rounded to a float before the shelves use it.
        const double a = A, cc = c, al = alpha;
        const float beta = static_cast<float>(std::sqrt(2.0 * a) * s);
        // These denominator terms serve types 0 to 3 unchanged; the peak replaces d0 and d2, the
        // shelves all three.
        double n0 = 0, n1 = 0, n2 = 0, d0 = 1 + al, d1 = -2 * cc, d2 = 1 - al;
        switch (type) {
        case 0: n0 = (1 - cc) * 0.5, n1 = 1 - cc, n2 = (1 - cc) * 0.5; break;
        case 1: n0 = (1 + cc) * 0.5, n1 = -1 - cc, n2 = (1 + cc) * 0.5; break;
        case 2: n0 = al, n1 = 0, n2 = -al; break;
        case 3: n0 = 1, n1 = -2 * cc, n2 = 1; break;
        case 4:
            n0 = 1 + al * a, n1 = -2 * cc, n2 = 1 - al * a;
            d0 = 1 + al / a, d2 = 1 - al / a;
            break;
        // At 0 dB, a is 1 and numerator and denominator coincide: n0 = d0 = 2 + beta, n1 = d1 =
        // -4·cc, n2 = d2 = 2 - beta.
        case 5:
            n0 = a * ((a + 1) - (a - 1) * cc + beta), n1 = 2 * a * ((a - 1) - (a + 1) * cc);
            n2 = a * ((a + 1) - (a - 1) * cc - beta);
            d0 = (a + 1) + (a - 1) * cc + beta, d1 = -2 * ((a - 1) + (a + 1) * cc), d2 = (a + 1) + (a - 1) * cc - beta;
            break;
        // The low shelf with the sign of cc reversed and the two middle terms negated, which
        // mirrors it in frequency.
        case 6:
            n0 = a * ((a + 1) + (a - 1) * cc + beta), n1 = -2 * a * ((a - 1) + (a + 1) * cc);
            n2 = a * ((a + 1) + (a - 1) * cc - beta);
            d0 = (a + 1) - (a - 1) * cc + beta, d1 = 2 * ((a - 1) - (a + 1) * cc), d2 = (a + 1) - (a - 1) * cc - beta;
            break;
        }
        const float N0 = static_cast<float>(n0), N1 = static_cast<float>(n1), N2 = static_cast<float>(n2);
        const float D0 = static_cast<float>(d0), D1 = static_cast<float>(d1), D2 = static_cast<float>(d2);
        // The terms are multiplied by a rounded reciprocal, not divided by D0, and the two can
        // differ in the last bit.
        float g = static_cast<float>(1.0 / D0);
        // A reciprocal below the normal float range, from a D0 above about 8.5e37, counts as zero,
        // and so does a negative zero.
        if (g == 0.0f || std::fpclassify(g) == FP_SUBNORMAL) g = 0.0f;
        // The product of two floats is exact in double, so the cast is its only rounding.
        auto times_g = [g](float x) { return static_cast<float>(static_cast<double>(x) * g); };
        return {times_g(N0), times_g(N1), times_g(N2), times_g(D1), times_g(D2)};
    }

    // The three volts conversions, for samples whose positions fit an integer.
    float hz(float v) const
    {
        // `v` is the voltage divided by ten: 5 V is 0.5, position 7500, 440 Hz.
        const double p = v * 5000.0 + 5000.0;
        int i = static_cast<int>(p);
        // The fraction is taken before the index is limited and must stay in that order: 12 V has
        // position 11000.00024 and so reads entry 10998 plus 0.00024 of a step.
        const double f = p - i;
        if (i > 10998) i = 10998;
        else if (i < 0) i = 0;
        return static_cast<float>(t.pitch_table[i] + (static_cast<double>(t.pitch_table[i + 1]) - t.pitch_table[i]) * f);
    }
    static float octaves(float v)
    {
        const double u = v * 10.0 + 1.0;
        // 0 V gives u = 1 and 20 octaves, 1 V gives 9, 10 V gives 0. At -1 V and below, u is not
        // positive and the result is fixed at 20; slightly above that the quotient exceeds 20,
        // which the design limits later.
        return u > 0 ? static_cast<float>(22.0 / u - 2.0) : 20.0f;
    }
    float db(float v) const
    {
        // Also catches NaN, and leaves only positive positions, so the index needs no lower limit.
        if (!(v > 0)) return -40.0f;
        const double p = v * 1000.0;
        int i = static_cast<int>(p);
        const double f = p - i;
        if (i > 998) i = 998;
        return static_cast<float>(t.level_table[i] + (static_cast<double>(t.level_table[i + 1]) - t.level_table[i]) * f);
    }

    const Tables& t;
    float nyquist, radians_per_hz;
};

// Settings inside the named tables: frequencies up to where the cosine's position
// reaches entry 470, gains from -40 dB to where the gain position reaches entry 799.
struct Setting {
    float hz, octaves, db;
};

std::vector<Setting> settings(float sample_rate, uint64_t seed)
{
    // At 0.996 of Nyquist the cosine's position is 312.90 + 157.08 = 469.98, just short of entry
    // 470.
    const float top = static_cast<float>(sample_rate * 0.5 * 0.996);
    std::vector<Setting> out = {
        {1000, 3, 0}, {1000, 1, 6}, {440, 0.5f, -12}, {20, 2, 39.8f}, {0, 1, 0}, {-5, 1, 0}, {1000, 0, 0},
        {1000, -1, 0}, {1000, 25, 0}, {1000, 20, -40}, {top, 1, 0}, {top, 0.01f, 39.79f}, {1e-3f, 1, -39.95f},
        {5000, 1e-3f, 12.34f}, {15000, 8, -20.05f}, {100, 0.1f, 0.05f},
    };
    test_support::Random r{seed};
    for (int n = 0; n < 4000; ++n) {
        // Drawn evenly on a logarithmic scale, so each octave from 1e-3 Hz up gets a similar
        // share; a linear draw would hardly touch the low end.
        const float hz = static_cast<float>(std::exp(std::log(1e-3) + r.unit() * (std::log(top) - std::log(1e-3))));
        const float octaves = static_cast<float>(std::exp(std::log(1e-3) + r.unit() * (std::log(25.0) - std::log(1e-3))));
        // Ends at 39.8 dB, position 798, so that entry i + 1 is at most 799.
        const float db = static_cast<float>(-40.0 + r.unit() * 79.8);
        out.push_back({hz, octaves, db});
    }
    return out;
}

// `mode` only labels the messages; the rounding in force is the one the caller has set.
void expectDesignsMatch(float sample_rate, const char* mode)
{
    const auto tables = biquad::tablesFor(sample_rate);
    ASSERT_TRUE(tables);
    const biquad::DesignRate rate = biquad::designRate(sample_rate);
    const Model model(*tables, sample_rate);
    // Checked first because an error in either rate value would otherwise surface as thousands of
    // coefficient mismatches.
    ASSERT_EQ(bits(rate.nyquist_hz), bits(model.nyquist));
    ASSERT_EQ(bits(rate.radians_per_hz), bits(model.radians_per_hz));
    int mismatches = 0;
    for (const Setting& s : settings(sample_rate, static_cast<uint64_t>(sample_rate))) {
        for (const int type : biquad::kDesignedTypes) {
            Coefficients k;
            biquad::designFromTables(*tables, rate, type, s.hz, s.octaves, s.db, k);
            const Coefficients expected = model.design(type, s.hz, s.octaves, s.db);
            // The counter rises only for a real mismatch, since && skips it otherwise. Five are
            // described; all are counted for the final check.
            if (!identical(k, expected) && ++mismatches <= 5)
                ADD_FAILURE() << mode << ", " << sample_rate << " Hz, type " << type << ": " << s.hz << " Hz " << s.octaves
                              << " oct " << s.db << " dB: " << describe(k) << ", expected " << describe(expected);
        }
    }
    EXPECT_EQ(mismatches, 0) << mode << ", " << sample_rate << " Hz";
}

TEST(DesignModel, CoefficientsAreTheDefinitionsBitForBit)
{
    for (float sample_rate : {44100.0f, 48000.0f, 8000.0f, 192000.0f}) {
        expectDesignsMatch(sample_rate, "round to nearest");
        // Declared after the first pass, which therefore runs in the default rounding, and gone
        // again before the next sample rate.
        biquad_test::Truncating truncating;
        expectDesignsMatch(sample_rate, "toward zero");
    }
}

void expectConversionsMatch(float sample_rate, const char* mode)
{
    const auto tables = biquad::tablesFor(sample_rate);
    ASSERT_TRUE(tables);
    const Model model(*tables, sample_rate);
    // 9.99 V, 10 V, 11.9995 V and 12 V among ordinary voltages and the limits.
    std::vector<float> samples = {0.999f, 1.0f, 1.19995f, 1.2f, 0.5f, 0.6f, 0.0f, -0.0f, -0.1f, 0.1999f, 0.2f, 1.0998f,
                                  1.09999f, 5.0f, -3.0f, 1e-6f, 1e-30f};
    test_support::Random r{7};
    // Covers about -3 V to 13 V, past both ends of the useful range, with a fixed seed so that
    // failures repeat.
    for (int n = 0; n < 20000; ++n) samples.push_back(static_cast<float>(-0.3 + r.unit() * 1.6));
    int mismatches = 0;
    for (float v : samples) {
        // The order frequency, bandwidth, gain gives the conversion numbers 0, 1 and 2 in the
        // failure message.
        const float got[3] = {biquad::voltsToHz(*tables, v), biquad::voltsToOctaves(v), biquad::voltsToDb(*tables, v)};
        const float expected[3] = {model.hz(v), Model::octaves(v), model.db(v)};
        for (int p = 0; p < 3; ++p)
            if (bits(got[p]) != bits(expected[p]) && ++mismatches <= 5)
                ADD_FAILURE() << mode << ", " << sample_rate << " Hz, " << v * 10.0f << " V, conversion " << p << ": "
                              << got[p] << ", expected " << expected[p];
    }
    EXPECT_EQ(mismatches, 0) << mode << ", " << sample_rate << " Hz";
}

TEST(DesignModel, VoltsConversionsAreTheDefinitionsBitForBit)
{
    // At 192 kHz the pitch table stays below 0.99 of Nyquist, so the index limit shows in the
    // results; at the other two rates the top entries are already flat.
    for (float sample_rate : {44100.0f, 192000.0f, 8000.0f}) {
        expectConversionsMatch(sample_rate, "round to nearest");
        biquad_test::Truncating truncating;
        expectConversionsMatch(sample_rate, "toward zero");
    }
}

}  // namespace
