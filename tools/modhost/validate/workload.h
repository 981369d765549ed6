// What the checks share: fresh instances, the values a pin may be given (by its list,
// or anything its type can hold), sources and scenarios that replay identically on
// several instances, call lengths, and comparisons of what the instances produced.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modhost/driven_module.h"
#include "validate/check.h"

namespace modhost::validate {

// A float's bits and back: the values of every kind a check builds and compares.
inline float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// A fresh audio object of the library under test, rate and block size set, not open.
// Ends the check when the library answers no object.
std::unique_ptr<DrivenModule> newAudio(CheckContext& context, float rate, int32_t block);

// Declared numbers of the pins the audio object holds a slot for.
std::vector<int> audioInputs(const AudioHost& host);
std::vector<int> audioOutputs(const AudioHost& host);
std::vector<int> valueInputs(const AudioHost& host);  // inputs that are no audio pins

// The values of an Enum list's items ("LP,HP" counts from 0, "1=0,None=8" names them).
std::vector<int32_t> enumValues(std::string_view list);
// A range list ("20000,0,20000,0"): the pin is a parameter with a declared range.
bool hasRangeList(const PinInfo& pin);

// A value the pin's list (or, without one, its type's usual range) offers.
PinValue listValue(const PinInfo& pin, Random& random);
// Anything the pin's type can hold: any 16-bit item, any 32-bit integer, any float
// (with `finite`, none beyond ±1e6 and no NaN or infinity), any text (wildText).
PinValue wildValue(const PinInfo& pin, Random& random, bool finite);
float wildFloat(Random& random, bool finite);
// Empty, huge, binary, lengths at the edges of fixed buffers, numbers with and without
// their separators. With `finite`, no text that reads as a number beyond ±1e6 or as
// NaN or infinity.
std::string wildText(Random& random, size_t longest, bool finite);

// A source that replays identically: a constant, timed edges, seeded noise, a
// repeating pattern of samples.
struct SourcePlan {
    enum Kind { Constant, Edges, Noise, Pattern } kind = Constant;
    float value = 0.0f;                            // Constant; Edges before the first
    std::vector<std::pair<int64_t, float>> edges;  // Edges
    uint32_t seed = 1;                             // Noise
    float amplitude = 1.0f;                        // Noise
    std::vector<float> pattern;                    // Pattern, repeated

    static SourcePlan constant(float value);
    static SourcePlan noise(uint32_t seed, float amplitude);
    static SourcePlan repeating(std::vector<float> samples);
};
std::unique_ptr<Source> makeSource(const SourcePlan& plan);
SourcePlan randomEdges(Random& random, int64_t frames, const std::vector<float>& levels, int count);

// Timed host actions: a pin value set, or a source put on an audio input.
struct Action {
    int64_t frame = 0;
    int pin = 0;
    bool is_source = false;
    PinValue value;
    SourcePlan source;
};
struct Scenario {
    int64_t frames = 0;
    std::vector<Action> actions;  // by frame; equal frames keep their order
    void add(Action action);
};

// A scenario any module can take: sources on the audio inputs (the first may stream,
// switching now and then between streaming and edges; the others hold their default or
// fall to 0 and back) and changes of the value pins spread over the run.
struct ScenarioShape {
    int64_t frames = 4096;
    int changes = 8;
    bool wild_values = false;  // any value the pin's type holds, not only its list's
    bool finite = true;        // wild values and texts stay finite
    bool streaming = true;     // the first audio input may stream
};
Scenario randomScenario(const AudioHost& host, Random& random, const ScenarioShape& shape);

// Plays a scenario on a fresh instance: actions at their frames, audio in process calls
// of random lengths from 1 to `longest_call` (whole blocks when `calls` is null).
class Player {
public:
    Player(const Scenario& scenario, DrivenModule& host, Random* calls, int32_t longest_call);
    // One process call, after the actions due before it; false once the scenario is over.
    bool step();

private:
    const Scenario& m_scenario;
    DrivenModule& m_host;
    Random* m_calls;
    int32_t m_longest;
    size_t m_next = 0;
};
void play(const Scenario& scenario, DrivenModule& host, Random* calls, int32_t longest_call);

// The first sample at which two instances' outputs differ (bit for bit), over their
// first `frames` samples (all of them when negative; the lengths must agree).
struct Mismatch {
    int pin = 0;
    int64_t frame = 0;
    float first = 0.0f, second = 0.0f;
};
std::optional<Mismatch> compareOutputs(const AudioHost& first, const AudioHost& second, int64_t frames = -1);
std::string describe(const AudioHost& host, const Mismatch& mismatch);
// The first output sample that is NaN or infinite: (pin, frame).
std::optional<std::pair<int, int64_t>> firstNonFinite(const AudioHost& host);

std::string floatText(float value);
// A value as a failure message shows it: numbers exactly, texts shortened.
std::string valueText(const PinInfo& pin, const PinValue& value);

}  // namespace modhost::validate
