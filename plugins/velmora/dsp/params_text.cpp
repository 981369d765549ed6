/*
 * Carries an envelope between the editor's nodes and the generator's stage tables by way of a text
 * of comma-terminated pairs, one pair per stage. Writing turns each node-to-node segment into a
 * level and a second value; reading fills the tables from those pairs. The second value is a
 * per-sample rate for a ramp and a whole number of samples for a flat stage. Nothing in the text
 * marks which it is: the reader tells by comparing neighbouring levels.
 */
#include "velmora/dsp/params_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace velmora {
namespace {

// Removes trailing zeros of a digit string but keeps at least one digit.
std::string_view trimZeros(std::string_view digits)
{
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    return digits;
}

}  // namespace

std::string formatParamFloat(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    std::string out;
    if (std::signbit(value)) out += '-';
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return out + "0.";

    // Seven significant digits, correctly rounded: "d.dddddde+XX".
    char buffer[40];
    // The exponent is read back after rounding, so a carry is already in it: 9999999.9 gives
    // 1.000000e+07 and is written as "1.e+007".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                std::chars_format::scientific, 6);
    const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e_pos = sci.find('e');
    std::string digits;
    digits += sci[0];
    digits.append(sci.substr(2, e_pos - 2));
    int exponent = 0;
    // from_chars rejects a leading plus, so that sign is stepped over, while a minus is left for
    // it to read.
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);

    // Seven digits reach the units place up to exponent 6, so plain notation never needs padding
    // zeros: 1234567 gives "1234567.", 0.5 gives "0.5", and 0.05 goes on to "5.e-002".
    if (exponent >= -1 && exponent < 7) {
        std::string_view all(digits);
        if (exponent == -1) {
            out += "0.";
            out.append(trimZeros(all));
        } else {
            out.append(all.substr(0, static_cast<size_t>(exponent) + 1));
            out += '.';
            std::string_view fraction = all.substr(static_cast<size_t>(exponent) + 1);
            while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
            out.append(fraction);
        }
        return out;
    }

    out += digits[0];
    out += '.';
    std::string_view fraction = std::string_view(digits).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    out.append(fraction);
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int abs_exponent = exponent < 0 ? -exponent : exponent;
    char exp_digits[4] = {char('0' + abs_exponent / 100 % 10), char('0' + abs_exponent / 10 % 10),
                          char('0' + abs_exponent % 10), 0};
    out += exp_digits;
    return out;
}

// Every value needs its closing comma. A text that ends early leaves the remaining entries as they
// were, and one cut after a level has already stored that level.
void readParamsText(std::string_view text, StageTables& tables)
{
    size_t p = 0;
    for (int i = 0; i < kStages; ++i) {
        const size_t first = text.find(',', p);
        if (first == std::string_view::npos) return;
        tables.stage_level[i] = narrowToFloat(parseLeadingDouble(text.substr(p, first - p)));
        const size_t second = text.find(',', first + 1);
        if (second == std::string_view::npos) return;
        const std::string_view value = text.substr(first + 1, second - first - 1);
        // Stage 0 has no predecessor, so its second value is read as a rate. In "1.,0.01,1.,441,"
        // stage 1 repeats level 1 and so gets rate 0 and a hold of 441 samples.
        if (i > 0 && tables.stage_level[i - 1] == tables.stage_level[i]) {
            tables.stage_rate[i] = 0.0f;
            tables.hold_count[i] = parseLeadingInt(value);
        } else {
            tables.stage_rate[i] = narrowToFloat(parseLeadingDouble(value));
        }
        p = second + 1;
    }
}

namespace {

// dx × sr × 0.01 truncated toward zero, kept inside 32 bits.
std::string holdCountText(double samples)
{
    double t = std::trunc(samples);
    if (std::isnan(t)) t = 0.0;
    if (t > 2147483647.0) t = 2147483647.0;
    if (t < -2147483648.0) t = -2147483648.0;
    return std::to_string(static_cast<int64_t>(t));
}

}  // namespace

std::string writeParamsText(const std::array<EnvelopeNode, kNodes>& nodes, int end_stage,
                            float sample_rate, std::array<float, kStages>* levels,
                            std::array<float, kStages>* rates)
{
    std::string text;
    text.reserve(kStages * 32);
    const double sr = sample_rate;
    for (int s = 0; s < kStages; ++s) {
        double level = 0.0, rate = 0.0, dx = 0.0, dy = 0.0;
        if (s <= end_stage) {
            level = 1.0 - static_cast<double>(nodes[s + 1].y) * 0.01;
            dx = static_cast<double>(nodes[s + 1].x) - nodes[s].x;
            dy = static_cast<double>(nodes[s].y) - nodes[s + 1].y;
            // y runs downward in hundredths of the level and x in hundredths of a second, so the
            // two scales cancel. From (0,100) to (50,0) at 44100 Hz the rate is 2 / 44100, which
            // climbs by 1 over 22050 samples.
            rate = dx == 0.0 ? 0.0 : (dy / dx) / sr;
        }
        const float level32 = narrowToFloat(level);
        // A stage of almost no duration would have a rate beyond the float range; it is
        // written as the largest float, so the text never carries "inf", which the
        // editor could not have meant and the engine would ramp with for ever.
        const float rate32 = narrowToFloat(std::clamp(rate, -double{FLT_MAX}, double{FLT_MAX}));
        if (levels) (*levels)[s] = level32;
        if (rates) (*rates)[s] = rate32;
        text += formatParamFloat(level32);
        text += ',';
        // Stages past the end stage keep dy at 0 and come out as "0.,0,", so the text still holds
        // a pair for each stage.
        text += dy == 0.0 ? holdCountText(dx * sr * 0.01) : formatParamFloat(rate32);
        text += ',';
    }
    return text;
}

}  // namespace velmora
