// Signals the host feeds into audio input pins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

// The longest time a source or a change may name, in seconds: far beyond any render, and
// small enough that every time converts to a frame count exactly at any sample rate.
inline constexpr double kLongestSeconds = 1e7;

class Source {
public:
    virtual ~Source() = default;
    // Streaming sources may change at every sample; the others are static between
    // their edges and the host sends a status event at each edge.
    virtual bool streaming() const = 0;
    // Whether the samples change only at the edges; the host then refills the buffer
    // only when they do. A source fed from another module changes any time.
    virtual bool heldBetweenEdges() const { return !streaming(); }
    // Writes frames [t0, t0 + n).
    virtual void fill(int64_t t0, float* out, int32_t n) = 0;
    // Frames in (t0, t1) at which a static source changes value, in order.
    virtual void edgesIn(int64_t t0, int64_t t1, std::vector<int64_t>& out) const
    {
        (void)t0, (void)t1, (void)out;
    }
    // The first frame after t0 at which a static source changes value; INT64_MAX for
    // never. The host asks a source nothing until then.
    virtual int64_t nextEdgeAfter(int64_t t0) const
    {
        (void)t0;
        return INT64_MAX;
    }
    virtual std::string describe() const = 0;
};

std::unique_ptr<Source> makeConstant(float value);
// Edges as (frame, value): the value holds from its frame until the next edge.
std::unique_ptr<Source> makeEdges(float initial, std::vector<std::pair<int64_t, float>> edges);
std::unique_ptr<Source> makeRamp(float from, float to, int64_t frames);
// Seeded white noise, uniform in [-amplitude, amplitude), the same on every platform.
std::unique_ptr<Source> makeNoise(uint32_t seed, float amplitude);
std::unique_ptr<Source> makeSine(double hz, float amplitude, double sample_rate);
// A bright test tone: a naive sawtooth from -amplitude to amplitude, 0 at frame 0.
std::unique_ptr<Source> makeSaw(double hz, float amplitude, double sample_rate);
// Logarithmic sweep from f0 to f1 over the given number of frames.
std::unique_ptr<Source> makeSweep(double f0_hz, double f1_hz, int64_t frames, float amplitude,
                                  double sample_rate);
std::unique_ptr<Source> makeImpulse(int64_t at, float amplitude);
std::unique_ptr<Source> makeSamples(std::vector<float> samples);

// Reads a source description:
//   "0.5"                         constant
//   "gate:0:1,0.5:0"              edges at times in seconds (value before the first: 0)
//   "ramp:FROM:TO:SECONDS"        linear ramp, then holds TO
//   "noise:SEED[:AMPLITUDE]"      white noise
//   "sine:HZ[:AMPLITUDE]"         sine
//   "saw:HZ[:AMPLITUDE]"          sawtooth
//   "sweep:F0:F1:SECONDS[:AMP]"   logarithmic sweep
//   "impulse[:SECONDS[:AMP]]"     one sample
// Files ("file:PATH") are opened by makeSource (modhost/file_source.h), beside the
// audio-file reader.
std::unique_ptr<Source> parseSource(std::string_view description, double sample_rate, std::string* error);

// "0:1,0.5:0" (seconds:value pairs) as edges in frames.
bool parseEdges(std::string_view description, double sample_rate,
                std::vector<std::pair<int64_t, float>>& edges, std::string* error);

}  // namespace modhost
