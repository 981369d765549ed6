/*
 * Converts between a comma-separated parameter text and per-stage levels, rates and hold counts.
 * Each stage takes two fields: its level, then either a rate per sample or a count of samples to
 * hold. writeParamsText builds the text from node positions, and readParamsText takes it back into
 * the tables through number parsers that ignore whatever follows a number. Fractional numbers go
 * through to_chars and from_chars, so the text does not change with the process locale. Nothing is
 * kept between calls: what a short text leaves unset stays as the caller had it.
 */
#include "params_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmora {
namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view skipSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    return text.substr(i);
}

// Removes trailing zeros of a digit string but keeps at least one digit.
std::string_view trimZeros(std::string_view digits)
{
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    return digits;
}

}  // namespace

// Gives a finite value up to seven significant digits and always a point: plain for decimal
// exponents -1 to 6, otherwise with a three-digit exponent. So 1 gives "1.", 0.25 gives "0.25" and
// 0.05 gives "5.e-002".
std::string formatParamFloat(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    std::string out;
    // Testing the sign bit rather than value < 0 lets negative zero come out as "-0.".
    if (std::signbit(value)) out += '-';
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return out + "0.";

    // Seven significant digits, correctly rounded: "d.dddddde+XX".
    char buffer[40];
    // The longest result has 13 characters, as in "1.000000e-308", so the buffer cannot run out.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                std::chars_format::scientific, 6);
    const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e_pos = sci.find('e');
    std::string digits;
    digits += sci[0];
    digits.append(sci.substr(2, e_pos - 2));
    // The exponent is read after rounding, so a carry is already in it: 9999999.6 becomes
    // "1.000000e+07" and takes the exponent form. from_chars accepts a '-' but no '+', so a plus
    // is stepped over.
    int exponent = 0;
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);

    if (exponent >= -1 && exponent < 7) {
        std::string_view all(digits);
        if (exponent == -1) {
            out += "0.";
            out.append(trimZeros(all));
        } else {
            // Exponent 6 uses up all seven digits and leaves the fraction empty: 1234567 gives
            // "1234567.".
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

double parseLeadingDouble(std::string_view text)
{
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Text with no number keeps this 0, and so does a second sign, as in "--5", which enters
    // neither branch.
    double value = 0.0;
    // from_chars wants hex digits without their "0x". The prefix is skipped only when a digit
    // follows it; a bare "0x" goes to the decimal branch and reads as 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        (isHexDigit(text[2]) || (text[2] == '.' && text.size() > 3 && isHexDigit(text[3])))) {
        auto r = std::from_chars(text.data() + 2, text.data() + text.size(), value,
                                 std::chars_format::hex);
        if (r.ec == std::errc::result_out_of_range) value = HUGE_VAL;
    } else if (!text.empty() && text[0] != '+' && text[0] != '-') {
        auto r = std::from_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // atof gives HUGE_VAL on overflow and 0 (or the nearest subnormal) on underflow;
            // tell the two apart by the exponent sign.
            std::string_view rest = text.substr(0, static_cast<size_t>(r.ptr - text.data()));
            const size_t e = rest.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
            value = tiny ? 0.0 : HUGE_VAL;
        } else if (r.ec != std::errc()) {
            value = 0.0;
        }
    }
    return negative ? -value : value;
}

int32_t parseLeadingInt(std::string_view text)
{
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t magnitude = 0;
    // One bound serves both signs: "-3000000000" ends at -2147483648 and "3000000000" at
    // 2147483647. Clamping at each digit also keeps the product far inside 64 bits.
    constexpr int64_t limit = int64_t{1} << 31;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) magnitude = limit;  // saturate, keep scanning digits
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

// Casting a double outside float's range is undefined behaviour, so such values are settled by
// comparison: the largest float or infinity, with the sign kept.
float narrowToFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Halfway between the largest float and the next power of two: from here on the
    // value rounds to infinity.
    constexpr double kOverflow = 0x1.ffffffp+127;
    const double magnitude = std::fabs(value);
    if (!(magnitude > kLargest)) return static_cast<float>(value);  // in range, or NaN
    const float limit = magnitude < kOverflow ? std::numeric_limits<float>::max() : HUGE_VALF;
    return value < 0 ? -limit : limit;
}

// A field counts only if a comma ends it, the last one included. "0.5,0.001,0.5,4410," gives stage
// 0 level 0.5 and rate 0.001, and stage 1 level 0.5, rate 0 and hold count 4410.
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
        // A level equal to the one before marks a flat stage, whose second field is a count, not a
        // rate.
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
    // NaN would pass both comparisons below, and casting it to an integer is undefined.
    if (std::isnan(t)) t = 0.0;
    if (t > 2147483647.0) t = 2147483647.0;
    if (t < -2147483648.0) t = -2147483648.0;
    return std::to_string(static_cast<int64_t>(t));
}

}  // namespace

// Stage s runs from node s to node s + 1. Stages past end_stage are still written, as "0.,0,", so
// the text has two fields for every stage.
std::string writeParamsText(const std::array<NodePoint, kNodes>& nodes, int end_stage,
                            float sample_rate, std::array<float, kStages>* levels,
                            std::array<float, kStages>* rates)
{
    std::string text;
    text.reserve(kStages * 32);
    const double sr = sample_rate;
    for (int s = 0; s < kStages; ++s) {
        double level = 0.0, rate = 0.0, dx = 0.0, dy = 0.0;
        if (s <= end_stage) {
            // y is a percentage counted downward: 0 is level 1 and 100 is level 0.
            level = 1.0 - static_cast<double>(nodes[s + 1].y) * 0.01;
            dx = static_cast<double>(nodes[s + 1].x) - nodes[s].x;
            dy = static_cast<double>(nodes[s].y) - nodes[s + 1].y;
            // A unit of x is 0.01 s and a unit of y 0.01 of level, so the two factors cancel. A
            // rise of 100 over dx 10 at 44100 Hz gives 10 / 44100 per sample, which covers the
            // full range in 4410 samples. A vertical step gets rate 0 instead of a division by
            // zero.
            rate = dx == 0.0 ? 0.0 : (dy / dx) / sr;
        }
        const float level32 = narrowToFloat(level);
        const float rate32 = narrowToFloat(rate);
        // Either array may be null; they receive the floats before the text rounds them to seven
        // digits.
        if (levels) (*levels)[s] = level32;
        if (rates) (*rates)[s] = rate32;
        text += formatParamFloat(level32);
        text += ',';
        text += dy == 0.0 ? holdCountText(dx * sr * 0.01) : formatParamFloat(rate32);
        text += ',';
    }
    return text;
}

}  // namespace velmora
