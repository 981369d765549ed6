#include "velmora/editor/node_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {
namespace {

// The text's numbers are written from products with the single-precision 0.1.
constexpr float kTenth = 0.1f;

// A text number as a 32-bit float. Infinities, NaN and numbers whose node value would
// leave the float range count as no number (0): they would otherwise travel into the
// stage rates and make the engine's output NaN.
float readNumber(std::string_view source)
{
    const double value = parseLeadingDouble(source);
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(value);
}

}  // namespace

std::string formatFixed5(double value)
{
    // to_chars rounds the exact binary value correctly, as glibc's printf does; the
    // Windows C library is not relied on.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    if (result.ec != std::errc()) return "0.00000";
    std::string text(buffer, result.ptr);
    while (text.size() < 3) text.insert(text.begin(), ' ');  // the field width of 3
    return text;
}

std::string writeNodeText(const std::array<EnvelopeNode, kNodes>& nodes)
{
    std::string text;
    text.reserve(kNodes * 24);
    for (const EnvelopeNode& node : nodes) {
        text += '(';
        text += formatFixed5(static_cast<double>(node.x) * static_cast<double>(kTenth));
        text += ',';
        text += formatFixed5(10.0 - static_cast<double>(node.y) * static_cast<double>(kTenth));
        text += ')';
    }
    return text;
}

bool readNodeText(std::string_view text, std::array<EnvelopeNode, kNodes>& nodes)
{
    std::string_view rest = text.empty() ? kDefaultNodeText : text;
    for (size_t k = 0;; ++k) {
        const size_t open = rest.find('(');
        const size_t comma = rest.find(',');
        const size_t close = rest.find(')');
        if (close == std::string_view::npos || close == 0) return false;

        const size_t x_begin = open == std::string_view::npos ? 0 : open + 1;
        const bool comma_follows = comma != std::string_view::npos && (open == std::string_view::npos || comma > open);
        const size_t x_end = comma_follows ? comma : rest.size();
        const size_t y_begin = comma == std::string_view::npos ? 0 : comma + 1;
        const bool close_follows = comma == std::string_view::npos || close > comma;
        const size_t y_end = close_follows ? close : rest.size();

        const std::string_view x_source = x_begin <= x_end ? rest.substr(x_begin, x_end - x_begin) : std::string_view();
        const std::string_view y_source = y_begin <= y_end ? rest.substr(y_begin, y_end - y_begin) : std::string_view();
        const float x_text = readNumber(x_source);
        const float y_text = readNumber(y_source);
        // Groups beyond the ninth are read but not stored: the record holds nine.
        if (k < nodes.size()) {
            // Each node value is its whole expression in double, rounded once as it is
            // stored: (10 - y) x 10 rounded twice misses by one float step in about one
            // text in six.
            const float x = narrowToFloat(static_cast<double>(x_text) * 10.0);
            const float y = narrowToFloat((10.0 - static_cast<double>(y_text)) * 10.0);
            nodes[k].x = std::isfinite(x) ? x : 0.0f;
            nodes[k].y = std::isfinite(y) ? y : 100.0f;
        }
        rest = rest.substr(close + 1);
        if (rest.empty()) return true;
    }
}

}  // namespace velmora
