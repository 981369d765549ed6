/*
 * Turns short text descriptions into signal generators that fill blocks of floats. parseSource
 * splits the text, checks the numbers, converts seconds to frames and calls a make function, which
 * returns one of the private classes behind the Source interface. Blocks are addressed by the
 * absolute frame number of their first sample. Apart from noise, the generators derive each sample
 * from that number alone, so a block's content does not depend on which blocks were filled before.
 * Noise carries its state along and must be filled in order.
 */
#include "modhost/sources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cfloat>

#include "modhost/portable_math.h"

namespace modhost {
namespace {

class Constant final : public Source {
public:
    explicit Constant(float value) : m_value(value) {}
    bool streaming() const override { return false; }
    void fill(int64_t, float* out, int32_t n) override { std::fill(out, out + n, m_value); }
    std::string describe() const override { return "constant " + std::to_string(m_value); }

private:
    float m_value;
};

// A step signal: each edge is a frame and the value that holds from that frame until the next
// edge. The initial value holds before the first edge. The queries and fill all search by frame,
// so they need the sorted order set up in the constructor.
class Edges final : public Source {
public:
    Edges(float initial, std::vector<std::pair<int64_t, float>> edges)
        : m_initial(initial), m_edges(std::move(edges))
    {
        // A stable sort keeps edges on the same frame in the order given, and fill applies them in
        // turn, so the last one given decides the value.
        std::stable_sort(m_edges.begin(), m_edges.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    bool streaming() const override { return false; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        // Walk the edges once per block rather than once per sample.
        auto next = std::upper_bound(m_edges.begin(), m_edges.end(), t0,
                                     [](int64_t t, const auto& edge) { return t < edge.first; });
        // next is the first edge after t0, so the edge before it is the one in force. With edges
        // at 10 (value 1) and 20 (value 0) and t0 = 15, v starts at 1, frames 15 to 19 get 1, and
        // frame 20 consumes the second edge and gets 0.
        float v = next == m_edges.begin() ? m_initial : std::prev(next)->second;
        for (int32_t i = 0; i < n; ++i) {
            while (next != m_edges.end() && next->first <= t0 + i) v = (next++)->second;
            out[i] = v;
        }
    }
    // Appends the edges strictly between t0 and t1. One on t0 is left out, as fill already has it
    // in force at the block's first sample.
    void edgesIn(int64_t t0, int64_t t1, std::vector<int64_t>& out) const override
    {
        auto edge = std::upper_bound(m_edges.begin(), m_edges.end(), t0,
                                     [](int64_t t, const auto& e) { return t < e.first; });
        for (; edge != m_edges.end() && edge->first < t1; ++edge) {
            // Edges sharing a frame are adjacent after the sort, so comparing with the last entry
            // is enough to report the frame once.
            if (out.empty() || out.back() != edge->first) out.push_back(edge->first);
        }
    }
    // Strictly after t0, so passing a result back in moves on to the next distinct frame.
    // INT64_MAX means no edge is left.
    int64_t nextEdgeAfter(int64_t t0) const override
    {
        auto edge = std::upper_bound(m_edges.begin(), m_edges.end(), t0,
                                     [](int64_t t, const auto& e) { return t < e.first; });
        return edge == m_edges.end() ? INT64_MAX : edge->first;
    }
    std::string describe() const override
    {
        return "gate with " + std::to_string(m_edges.size()) + " edges";
    }

private:
    float m_initial;
    std::vector<std::pair<int64_t, float>> m_edges;
};

class Ramp final : public Source {
public:
    // At least one frame, so that fill never divides by zero: a ramp of no length gives its start
    // value at frame 0 and its end value from frame 1.
    Ramp(float from, float to, int64_t frames) : m_from(from), m_to(to), m_frames(std::max<int64_t>(frames, 1)) {}
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t t = t0 + i;
            // From the last frame on the end value is returned as is, with no rounding from the
            // interpolation. A ramp from 0 to 1 over 4 frames gives 0, 0.25, 0.5, 0.75, then 1.
            // The difference is taken in double, so two large floats of opposite sign do not
            // overflow.
            out[i] = t >= m_frames ? m_to
                                   : static_cast<float>(m_from + (static_cast<double>(m_to) - m_from) *
                                                                     static_cast<double>(t) / m_frames);
        }
    }
    std::string describe() const override { return "ramp"; }

private:
    float m_from, m_to;
    int64_t m_frames;
};

// The frame number is ignored: each sample advances m_state once, so skipping or repeating a block
// shifts the rest of the stream.
class Noise final : public Source {
public:
    // A xorshift state of zero stays zero for good, so seed 0 is replaced by a fixed non-zero
    // number.
    Noise(uint32_t seed, float amplitude) : m_state(seed ? seed : 0x9E3779B9u), m_amplitude(amplitude) {}
    bool streaming() const override { return true; }
    void fill(int64_t, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            // xorshift32: integer-only, so every platform produces the same samples.
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            // The top 24 bits fit a float exactly. Dividing by 2^23 and subtracting 1 maps 0 to
            // -1, 8388608 to 0 and 16777215 to just below 1.
            const float unit = static_cast<float>(m_state >> 8) * (1.0f / 8388608.0f) - 1.0f;
            out[i] = unit * m_amplitude;
        }
    }
    std::string describe() const override { return "white noise"; }

private:
    uint32_t m_state;
    float m_amplitude;
};

class Sine final : public Source {
public:
    Sine(double hz, float amplitude, double sample_rate) : m_hz(hz), m_rate(sample_rate), m_amplitude(amplitude) {}
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            // The phase comes from the absolute frame, not from a running sum, so rounding errors
            // do not build up and block borders leave no trace. At 441 Hz and 44100 frames a
            // second, frame 25 is at 0.25 turns.
            const double turns = m_hz * static_cast<double>(t0 + i) / m_rate;
            out[i] = static_cast<float>(m_amplitude * portable::sinTurns(turns));
        }
    }
    std::string describe() const override { return "sine"; }

private:
    double m_hz, m_rate;
    float m_amplitude;
};

class Saw final : public Source {
public:
    Saw(double hz, float amplitude, double sample_rate) : m_hz(hz), m_rate(sample_rate), m_amplitude(amplitude) {}
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            // Rising from 0 at frame 0, falling from the top back to the bottom once a period.
            const double turns = m_hz * static_cast<double>(t0 + i) / m_rate + 0.5;
            // The whole turns by a 32-bit conversion where it is exact (a library call on
            // the 32-bit build otherwise), std::floor beyond.
            const double whole = turns >= 0.0 && turns < 2147483647.0 ? static_cast<double>(static_cast<int32_t>(turns))
                                                                       : std::floor(turns);
            // The fraction of a turn, 0 to 1, is stretched to -1 to 1. At 441 Hz and 44100 frames
            // a second, frame 0 has 0.5 turns and gives 0, frame 25 has 0.75 and gives 0.5, and
            // frame 50 has 1.0 and drops to -1. Negative frequencies reach negative turns, where a
            // cast would round towards zero: -0.3 needs the whole part -1 to leave 0.7.
            out[i] = static_cast<float>(m_amplitude * (2.0 * (turns - whole) - 1.0));
        }
    }
    std::string describe() const override { return "sawtooth"; }

private:
    double m_hz, m_rate;
    float m_amplitude;
};

// The frequency grows by equal ratios in equal times, from f0 to f1. Both must be above zero,
// because m_k is the logarithm of their quotient.
class Sweep final : public Source {
public:
    Sweep(double f0, double f1, int64_t frames, float amplitude, double sample_rate)
        : m_f0(f0), m_frames(std::max<int64_t>(frames, 1)), m_amplitude(amplitude), m_rate(sample_rate),
          m_k(portable::log(f1 / f0))
    {
    }
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            // Time stops at the end of the sweep, so later frames repeat the final phase and hold
            // a constant value.
            const double t = static_cast<double>(std::min<int64_t>(t0 + i, m_frames)) / m_rate;
            // From 100 to 200 Hz in one second, k is about 0.693 and the sweep ends after 100 /
            // 0.693 * (2 - 1), about 144.3 turns. Equal frequencies make k zero, which the formula
            // would divide by, so that case uses f0 * t.
            const double duration = static_cast<double>(m_frames) / m_rate;
            // Phase of an exponential chirp, in turns: f0 T/k (e^(k t/T) - 1).
            const double turns = m_k == 0.0 ? m_f0 * t : m_f0 * duration / m_k * (portable::exp(m_k * t / duration) - 1.0);
            out[i] = static_cast<float>(m_amplitude * portable::sinTurns(turns));
        }
    }
    std::string describe() const override { return "logarithmic sweep"; }

private:
    double m_f0;
    int64_t m_frames;
    float m_amplitude;
    double m_rate;
    double m_k;
};

class Impulse final : public Source {
public:
    Impulse(int64_t at, float amplitude) : m_at(at), m_amplitude(amplitude) {}
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        // The comparison uses the absolute frame, so the pulse lands in exactly one block whatever
        // the block size.
        for (int32_t i = 0; i < n; ++i) out[i] = (t0 + i == m_at) ? m_amplitude : 0.0f;
    }
    std::string describe() const override { return "impulse"; }

private:
    int64_t m_at;
    float m_amplitude;
};

class Samples final : public Source {
public:
    explicit Samples(std::vector<float> samples) : m_samples(std::move(samples)) {}
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t t = t0 + i;
            // Silence before the first and after the last sample. The test for a negative frame
            // must come before the cast to size_t, which would turn it into a huge index.
            out[i] = (t >= 0 && t < static_cast<int64_t>(m_samples.size())) ? m_samples[static_cast<size_t>(t)] : 0.0f;
        }
    }
    std::string describe() const override { return "audio file, " + std::to_string(m_samples.size()) + " frames"; }

private:
    std::vector<float> m_samples;
};

// Returns views into s, so the text must outlive them. Empty parts are kept: "a::b" gives three
// parts, and empty text gives one empty part, not none.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return parts;
}

// The whole text must be one finite number: "5x", " 5", "inf" and "nan" all fail. Use out only
// after true, as "5x" leaves 5 in it.
bool number(std::string_view s, double& out)
{
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// A sample value or amplitude: a number that fits a float.
bool sampleValue(double v) { return std::fabs(v) <= FLT_MAX; }
// NaN fails both comparisons and is refused too.
bool time(double seconds) { return seconds >= 0.0 && seconds <= kLongestSeconds; }
// Frequencies far beyond any sample rate still give finite phases.
constexpr double kHighestHz = 1e9;

// Rounds to the nearest frame, since a product can fall just short: 0.29 seconds at 100 Hz
// multiplies to slightly under 29, and truncation would give 28.
int64_t framesOf(double seconds, double sample_rate) { return std::llround(seconds * sample_rate); }

}  // namespace

// The make functions do no checking of frequencies or amplitudes; the ranges are kept by
// parseSource, and a direct caller must keep them itself.
std::unique_ptr<Source> makeConstant(float value) { return std::make_unique<Constant>(value); }
std::unique_ptr<Source> makeEdges(float initial, std::vector<std::pair<int64_t, float>> edges)
{
    return std::make_unique<Edges>(initial, std::move(edges));
}
std::unique_ptr<Source> makeRamp(float from, float to, int64_t frames) { return std::make_unique<Ramp>(from, to, frames); }
std::unique_ptr<Source> makeNoise(uint32_t seed, float amplitude) { return std::make_unique<Noise>(seed, amplitude); }
std::unique_ptr<Source> makeSine(double hz, float amplitude, double sample_rate)
{
    return std::make_unique<Sine>(hz, amplitude, sample_rate);
}
std::unique_ptr<Source> makeSaw(double hz, float amplitude, double sample_rate)
{
    return std::make_unique<Saw>(hz, amplitude, sample_rate);
}
std::unique_ptr<Source> makeSweep(double f0, double f1, int64_t frames, float amplitude, double sample_rate)
{
    return std::make_unique<Sweep>(f0, f1, frames, amplitude, sample_rate);
}
std::unique_ptr<Source> makeImpulse(int64_t at, float amplitude) { return std::make_unique<Impulse>(at, amplitude); }
std::unique_ptr<Source> makeSamples(std::vector<float> samples) { return std::make_unique<Samples>(std::move(samples)); }

// Appends to edges, in the order written: "0.1:1,0.4:0" at 44100 Hz adds frame 4410 with 1 and
// frame 17640 with 0. Empty text is one empty pair and fails. After a failure the pairs before the
// bad one remain in the vector.
bool parseEdges(std::string_view description, double sample_rate, std::vector<std::pair<int64_t, float>>& edges,
                std::string* error)
{
    for (std::string_view pair : split(description, ',')) {
        const auto fields = split(pair, ':');
        double seconds = 0, value = 0;
        if (fields.size() != 2 || !number(fields[0], seconds) || !number(fields[1], value) || !time(seconds) ||
            !sampleValue(value)) {
            if (error) *error = "bad gate edge \"" + std::string(pair) + "\" (want SECONDS:VALUE, SECONDS from 0 to 1e7)";
            return false;
        }
        edges.emplace_back(framesOf(seconds, sample_rate), static_cast<float>(value));
    }
    return true;
}

// Returns null on failure, with the reason in error if that is not null. A "file:" description
// must be turned into makeSamples before this point, as no branch here takes it.
std::unique_ptr<Source> parseSource(std::string_view description, double sample_rate, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<Source> {
        if (error) *error = "bad source \"" + std::string(description) + "\": " + why;
        return nullptr;
    };
    const size_t colon = description.find(':');
    const std::string_view kind = description.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? std::string_view() : description.substr(colon + 1);
    std::vector<double> args;
    // Fills args and checks their count. The branches below call it first in their condition and
    // index args only after it returned true; moving it later would read past the end. No numbers
    // at all are fine only when least is 0.
    auto numbers = [&](size_t least, size_t most) {
        if (rest.empty()) return least == 0;
        for (std::string_view f : split(rest, ':')) {
            double v = 0;
            if (!number(f, v)) return false;
            args.push_back(v);
        }
        return args.size() >= least && args.size() <= most;
    };

    double constant = 0;
    // A bare number has no kind word, so it is tried on the whole description before any kind is
    // compared.
    if (number(description, constant)) {
        if (!sampleValue(constant)) return fail("beyond the float range");
        return makeConstant(static_cast<float>(constant));
    }
    if (kind == "gate") {
        std::vector<std::pair<int64_t, float>> edges;
        // parseEdges has already named the bad pair in error, and calling fail would overwrite
        // that message.
        if (!parseEdges(rest, sample_rate, edges, error)) return nullptr;
        return makeEdges(0.0f, std::move(edges));
    }
    if (kind == "ramp") {
        if (!numbers(3, 3) || !sampleValue(args[0]) || !sampleValue(args[1]) || !time(args[2]))
            return fail("want ramp:FROM:TO:SECONDS");
        return makeRamp(static_cast<float>(args[0]), static_cast<float>(args[1]), framesOf(args[2], sample_rate));
    }
    if (kind == "noise") {
        // The seed's range is checked while it is still a double, because converting one outside
        // 32 bits is undefined. A fraction is dropped: 1.9 seeds as 1.
        if (!numbers(1, 2) || args[0] < 0 || args[0] > 4294967295.0 || (args.size() > 1 && !sampleValue(args[1])))
            return fail("want noise:SEED[:AMPLITUDE]");
        return makeNoise(static_cast<uint32_t>(args[0]), static_cast<float>(args.size() > 1 ? args[1] : 1.0));
    }
    if (kind == "sine") {
        if (!numbers(1, 2) || std::fabs(args[0]) > kHighestHz || (args.size() > 1 && !sampleValue(args[1])))
            return fail("want sine:HZ[:AMPLITUDE], HZ up to 1e9");
        return makeSine(args[0], static_cast<float>(args.size() > 1 ? args[1] : 1.0), sample_rate);
    }
    if (kind == "saw") {
        if (!numbers(1, 2) || std::fabs(args[0]) > kHighestHz || (args.size() > 1 && !sampleValue(args[1])))
            return fail("want saw:HZ[:AMPLITUDE], HZ up to 1e9");
        return makeSaw(args[0], static_cast<float>(args.size() > 1 ? args[1] : 1.0), sample_rate);
    }
    if (kind == "sweep") {
        // Zero is excluded for both frequencies, as the sweep divides by F0 and takes the
        // logarithm of F1 / F0.
        if (!numbers(3, 4) || !(args[0] > 0 && args[0] <= kHighestHz) || !(args[1] > 0 && args[1] <= kHighestHz) ||
            !time(args[2]) || (args.size() > 3 && !sampleValue(args[3])))
            return fail("want sweep:F0:F1:SECONDS[:AMPLITUDE], F0 and F1 from above 0 to 1e9");
        return makeSweep(args[0], args[1], framesOf(args[2], sample_rate),
                         static_cast<float>(args.size() > 3 ? args[3] : 1.0), sample_rate);
    }
    if (kind == "impulse") {
        // All numbers are optional: "impulse" alone is 1 at frame 0, and "impulse:0.5:0.25" at
        // 44100 Hz is 0.25 at frame 22050.
        if (!numbers(0, 2) || (!args.empty() && !time(args[0])) || (args.size() > 1 && !sampleValue(args[1])))
            return fail("want impulse[:SECONDS[:AMPLITUDE]]");
        return makeImpulse(args.empty() ? 0 : framesOf(args[0], sample_rate),
                           static_cast<float>(args.size() > 1 ? args[1] : 1.0));
    }
    return fail("unknown kind (constant, gate, ramp, noise, sine, saw, sweep, impulse, file)");
}

}  // namespace modhost
