// Node text from the host against a model of its own: random texts of nine groups are
// set on pin "nodes", and the parameter text the editor sends must be the model's, digit
// for digit. The model reads each number with the C library, works every node value
// and every stage value out in double and rounds it to a float once, as it is stored,
// and formats with printf; it shares no code with the plug-in.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor_fixture.h"
#include "support/random.h"

namespace {

struct ModelNode {
    float x, y;
};

// Seven significant digits: plain from 0.1 up to 1e7 (and for 0), else "d.ddde-ddd";
// trailing zeros dropped, the point kept.
std::string modelFloat(float value)
{
    const double v = value;
    if (v == 0.0) return std::signbit(v) ? "-0." : "0.";
    char sci[32];
    std::snprintf(sci, sizeof sci, "%.6e", std::fabs(v));  // d.dddddde+XX, correctly rounded
    std::string digits = std::string(1, sci[0]) + std::string(sci + 2, 6);
    const int exponent = std::atoi(sci + 9);
    std::string out = v < 0 ? "-" : "";
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        return s;
    };
    if (exponent >= -1 && exponent < 7) {
        if (exponent == -1) {
            std::string fraction = trimmed(digits);
            return out + "0." + (fraction.empty() ? "0" : fraction);
        }
        const size_t whole = static_cast<size_t>(exponent) + 1;
        return out + digits.substr(0, whole) + "." + trimmed(digits.substr(whole));
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + digits.substr(0, 1) + "." + trimmed(digits.substr(1)) + tail;
}

std::string modelParams(const ModelNode (&node)[9], double sr)
{
    std::string text;
    for (int s = 0; s < 8; ++s) {  // end stage 7: every stage
        const double level = 1.0 - static_cast<double>(node[s + 1].y) * 0.01;
        const double dx = static_cast<double>(node[s + 1].x) - node[s].x;
        const double dy = static_cast<double>(node[s].y) - node[s + 1].y;
        const double rate = dx == 0.0 ? 0.0 : (dy / dx) / sr;
        text += modelFloat(static_cast<float>(level)) + ",";
        text += dy == 0.0 ? std::to_string(static_cast<long long>(std::trunc(dx * sr * 0.01)))
                          : modelFloat(static_cast<float>(rate));
        text += ",";
    }
    return text;
}

// A number as a user or another program might have written it: a few to many decimals,
// sometimes an exponent, a sign or leading blanks.
std::string randomNumber(test_support::Random& rng, double lo, double hi)
{
    const double v = lo + (hi - lo) * rng.unit();
    char text[48];
    switch (rng.below(6)) {
    case 0: std::snprintf(text, sizeof text, "%.1f", v); break;
    case 1: std::snprintf(text, sizeof text, "%.5f", v); break;
    case 2: std::snprintf(text, sizeof text, "%.7f", v); break;
    case 3: std::snprintf(text, sizeof text, "%.9g", v); break;
    case 4: std::snprintf(text, sizeof text, "%.4e", v); break;
    default: std::snprintf(text, sizeof text, " %+.6f", v); break;
    }
    return text;
}

}  // namespace

TEST_F(EditorHost, NodeTextIsReadAsTheModelReadsItOverManyRandomTexts)
{
    test_support::Random rng{20260517};
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        start(false, {}, rate);
        for (int n = 0; n < 300; ++n) {
            std::string nodes;
            ModelNode node[9];
            double x_text = 0.0;
            std::string y_source;
            for (ModelNode& m : node) {
                // Times mostly rising and sometimes equal; levels anywhere on the scale or
                // a little beyond it, sometimes equal to the one before (a flat stage).
                const std::string x_source = randomNumber(rng, x_text, x_text + (rng.chance(8) ? 0.0 : 3.0));
                if (y_source.empty() || !rng.chance(4)) y_source = randomNumber(rng, -1.0, 11.0);
                x_text = std::strtod(x_source.c_str(), nullptr);
                nodes += "(" + x_source + "," + y_source + ")";
                const float xt = static_cast<float>(std::strtod(x_source.c_str(), nullptr));
                const float yt = static_cast<float>(std::strtod(y_source.c_str(), nullptr));
                m.x = static_cast<float>(static_cast<double>(xt) * 10.0);
                m.y = static_cast<float>((10.0 - static_cast<double>(yt)) * 10.0);
            }
            set("nodes", nodes);
            ASSERT_EQ(text("EnvParams"), modelParams(node, rate)) << nodes;
        }
    }
}
