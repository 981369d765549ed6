#include "velmora/dsp/c_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {
namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

// The digits of a mantissa, "ddd.ddd" in the given base, and where its first non-zero
// digit lies: the exponent (in digits of the base) of that digit's place.
struct Mantissa {
    size_t length = 0;       // characters taken, point included
    bool any_digit = false;
    bool all_zero = true;
    int64_t lead_place = 0;  // place of the first non-zero digit: 0 for units, -1 for the first fraction digit
};

Mantissa scanMantissa(std::string_view text, bool hex)
{
    auto digit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    Mantissa m;
    size_t i = 0;
    int64_t integer_digits = 0;
    int64_t first_nonzero_integer = -1;
    for (; i < text.size() && digit(text[i]); ++i) {
        if (text[i] != '0' && first_nonzero_integer < 0) first_nonzero_integer = integer_digits;
        ++integer_digits;
    }
    m.any_digit = integer_digits > 0;
    if (first_nonzero_integer >= 0) {
        m.all_zero = false;
        m.lead_place = integer_digits - first_nonzero_integer - 1;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (int64_t f = 0; i < text.size() && digit(text[i]); ++i, ++f) {
            m.any_digit = true;
            if (text[i] != '0' && m.all_zero) {
                m.all_zero = false;
                m.lead_place = -(f + 1);
            }
        }
    }
    m.length = m.any_digit ? i : 0;
    return m;
}

// An exponent "e[sign]digits" (or "p..." for hexadecimal) right after the mantissa;
// answers the characters it takes (0 when there is no complete one) and its value,
// saturated far beyond any double's range.
size_t scanExponent(std::string_view text, char letter, int64_t& exponent)
{
    exponent = 0;
    if (text.empty() || lower(text[0]) != letter) return 0;
    size_t i = 1;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits_start = i;
    for (; i < text.size() && isDigit(text[i]); ++i)
        exponent = exponent > 100000000 ? exponent : exponent * 10 + (text[i] - '0');
    if (i == digits_start) return 0;
    if (negative) exponent = -exponent;
    return i;
}

}  // namespace

double parseLeadingDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view rest = text.substr(i);
    const auto sign = [negative](double v) { return negative ? -v : v; };

    if (startsWithNoCase(rest, "inf")) return sign(std::numeric_limits<double>::infinity());
    if (startsWithNoCase(rest, "nan")) return sign(std::numeric_limits<double>::quiet_NaN());

    const bool hex = rest.size() > 1 && rest[0] == '0' && lower(rest[1]) == 'x' &&
                     scanMantissa(rest.substr(2), true).any_digit;
    const std::string_view body = hex ? rest.substr(2) : rest;
    const Mantissa mantissa = scanMantissa(body, hex);
    // No digits: no conversion, and strtod answers +0 whatever sign came before.
    if (!mantissa.any_digit) return 0.0;
    int64_t exponent = 0;
    const size_t length = mantissa.length + scanExponent(body.substr(mantissa.length), hex ? 'p' : 'e', exponent);
    const std::string_view number = body.substr(0, length);

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which, follows from the place of the first
        // significant digit (in bits for hexadecimal) and the exponent.
        const int64_t place = hex ? mantissa.lead_place * 4 : mantissa.lead_place;
        value = !mantissa.all_zero && place + exponent > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return sign(value);
}

int32_t parseLeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t{1} << 31;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit;  // saturate, keep scanning digits
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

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

}  // namespace velmora
