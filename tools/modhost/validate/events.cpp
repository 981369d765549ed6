// Events: storms of changes on every pin with anything its type can hold, hostile texts
// on text pins, and events at odd times, which must change nothing when they report a
// value the pin already holds.
#include <algorithm>

#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

const float kRates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f};

void eventStorm(CheckContext& context)
{
    Random& random = context.random();
    // Four storms at strictness 1 and 40 at 10, the even ones finite.
    const int64_t storms = context.scaled(4, 40);
    for (int64_t n = 0; n < storms; ++n) {
        // Every other storm keeps its values finite: then so must the output be.
        const bool finite = n % 2 == 0;
        const float rate = random.pick(kRates);
        const int32_t block = 1 + random.below(1024);
        // A fresh module for each storm, so that values left by a wild storm cannot spoil the
        // output of the finite one after it.
        auto host = newAudio(context, rate, block);
        ScenarioShape shape;
        shape.frames = context.scaled(4096, 16384);
        shape.changes = static_cast<int>(context.scaled(60, 600));
        shape.wild_values = true;
        shape.finite = finite;
        Scenario scenario = randomScenario(*host, random, shape);
        if (!finite) {
            // Audio inputs too: constants that are anything a float holds, and status
            // reports of every kind as the sources change.
            const std::vector<int> inputs = audioInputs(*host);
            // The empty test is part of the loop condition because random.pick below needs at
            // least one input to choose from.
            for (int k = static_cast<int>(context.scaled(10, 100)); k > 0 && !inputs.empty(); --k) {
                Action action;
                action.frame = random.between(0, shape.frames - 1);
                action.pin = random.pick(inputs);
                action.is_source = true;
                // Drawn even when noise replaces it on the next line. Adding or dropping a draw
                // shifts every later case of the same seed.
                action.source = SourcePlan::constant(wildFloat(random, false));
                if (random.chance(3)) action.source = SourcePlan::noise(random.next(), wildFloat(random, false));
                scenario.add(std::move(action));
            }
        }
        play(scenario, *host, &random, block);
        // A wild storm has no look at its output: non-finite inputs may rightly give non-finite
        // samples, so it only has to play to the end.
        if (finite) {
            if (auto bad = firstNonFinite(*host))
                context.fail("storm " + std::to_string(n + 1) + " of finite values (" + floatText(rate) + " Hz, block " +
                             std::to_string(block) + "): output \"" + host->pins()[static_cast<size_t>(bad->first)].name +
                             "\" not finite at frame " + std::to_string(bad->second));
        }
    }
    context.note(std::to_string(storms) + " storms, half of them finite");
}

void textPins(CheckContext& context)
{
    Random& random = context.random();
    auto host = newAudio(context, 44100.0f, 256);
    std::vector<int> texts;
    for (int pin : valueInputs(*host))
        if (host->pins()[static_cast<size_t>(pin)].data_type == PinText) texts.push_back(pin);
    // skip throws, so every pick from `texts` below has something to choose from.
    if (texts.empty()) context.skip("the audio object holds no text pins");

    ScenarioShape shape;
    shape.frames = context.scaled(20000, 200000);
    // Few changes from the scenario itself, so that the texts added below make up nearly all the
    // events.
    shape.changes = 4;
    Scenario scenario = randomScenario(*host, random, shape);
    const int64_t count = context.scaled(60, 2000);
    // The longest text allowed grows from 65536 bytes to 4194304; strictness 5 gives 65536 +
    // 4128768 * 4 / 9 = 1900544.
    const size_t longest = static_cast<size_t>(context.scaled(1 << 16, 1 << 22));
    size_t longest_sent = 0;
    for (int64_t k = 0; k < count; ++k) {
        Action action;
        action.frame = random.between(0, shape.frames - 1);
        action.pin = random.pick(texts);
        action.value.text = wildText(random, longest, true);
        // Measured before the action is moved into the scenario, after which its text can no
        // longer be relied on.
        longest_sent = std::max(longest_sent, action.value.text.size());
        scenario.add(std::move(action));
    }
    play(scenario, *host, &random, 256);
    if (auto bad = firstNonFinite(*host))
        context.fail("texts that read as no number beyond 1e6: output \"" +
                     host->pins()[static_cast<size_t>(bad->first)].name + "\" not finite at frame " +
                     std::to_string(bad->second));

    // And texts of anything at all: the module must only survive them.
    auto wild = newAudio(context, 44100.0f, 256);
    // Played on a second module, so nothing the first run left behind plays a part. The pin
    // numbers in `texts` still fit, as both modules come from the same library.
    Scenario any = randomScenario(*wild, random, shape);
    for (int64_t k = 0; k < count; ++k) {
        Action action;
        action.frame = random.between(0, shape.frames - 1);
        action.pin = random.pick(texts);
        action.value.text = wildText(random, longest, false);
        any.add(std::move(action));
    }
    play(any, *wild, &random, 256);
    context.note(std::to_string(2 * count) + " texts on " + std::to_string(texts.size()) + " text pins, the longest " +
                 std::to_string(longest_sent) + " bytes");
}

// The value a scenario has put on a pin by `frame` (its actions at that frame included).
PinValue valueAt(const Scenario& scenario, int pin, int64_t frame, const PinValue& initial)
{
    PinValue value = initial;
    for (const Action& action : scenario.actions) {
        // Stopping here relies on the actions being in frame order.
        if (action.frame > frame) break;
        // The last change at a frame wins: with A and then B set at frame 100, frame 100 gives B
        // and frame 99 still gives the value from before.
        if (!action.is_source && action.pin == pin) value = action.value;
    }
    return value;
}

void oddEventTimes(CheckContext& context)
{
    Random& random = context.random();
    const int64_t scenarios = context.scaled(2, 16);
    int64_t added = 0;
    for (int64_t n = 0; n < scenarios; ++n) {
        const int32_t block = 1 + random.below(512);
        auto plain = newAudio(context, 44100.0f, block);
        const std::vector<int> values = valueInputs(*plain);
        if (values.empty()) context.skip("the audio object holds no pins but audio ones");
        std::vector<PinValue> initial;
        // Read before anything is played, as valueAt falls back on these until the scenario first
        // changes a pin. Audio pins are kept too, so that the list can be indexed by pin number.
        for (const PinInfo& pin : plain->pins()) initial.push_back(plain->pinValue(pin.declared));
        ScenarioShape shape;
        shape.frames = context.scaled(8192, 32768);
        shape.changes = 12;
        const Scenario scenario = randomScenario(*plain, random, shape);

        // The same scenario with each pin's own value reported again, at odd times:
        // block starts and ends, every frame of a stretch, many times at one frame.
        Scenario noisy = scenario;
        auto again = [&](int64_t frame, int pin) {
            Action action;
            // Clamped before the value is looked up, so that the value belongs to the frame the
            // event really gets.
            action.frame = std::clamp<int64_t>(frame, 0, shape.frames - 1);
            action.pin = pin;
            // Looked up in the untouched scenario, which alone decides what each pin holds. A
            // stale value here would be a real change and make the comparison fail for no fault of
            // the module.
            action.value = valueAt(scenario, pin, action.frame, initial[static_cast<size_t>(pin)]);
            noisy.add(std::move(action));
            ++added;
        };
        for (int k = 0; k < 20; ++k) {
            // The draw may give the start just past the end: with 8192 frames and blocks of 512 it
            // runs from 0 to 16, and 16 * 512 = 8192 is clamped to frame 8191.
            const int64_t block_start = int64_t{block} * random.below(static_cast<int32_t>(shape.frames / block + 1));
            switch (random.below(4)) {
            case 0: again(block_start, random.pick(values)); break;
            // The last frame of the block: a start of 512 with blocks of 512 gives 1023.
            case 1: again(block_start + block - 1, random.pick(values)); break;
            case 2: {
                const int64_t from = random.between(0, shape.frames - 1);
                const int pin = random.pick(values);
                // Near the end the clamp piles events up: from frame 8180 of 8192, 11 events get
                // frames of their own and the other 53 share frame 8191.
                for (int64_t f = from; f < from + 64; ++f) again(f, pin);
                break;
            }
            default: {
                const int64_t at = random.between(0, shape.frames - 1);
                // The pin is drawn anew each time, so one frame gets repeats for several pins
                // mixed together.
                for (int i = 0; i < 50; ++i) again(at, random.pick(values));
            }
            }
        }
        // Both modules play with the same rate, block size and null generator, so the added events
        // are the one difference between the runs.
        play(scenario, *plain, nullptr, block);
        auto reported = newAudio(context, 44100.0f, block);
        play(noisy, *reported, nullptr, block);
        if (auto mismatch = compareOutputs(*plain, *reported))
            context.fail("block " + std::to_string(block) + ", pins reported again with the values they hold: " +
                         describe(*plain, *mismatch));
    }
    context.note(std::to_string(added) + " events that report a pin's own value");
}

}  // namespace

// A check's name goes into its seed through checkSeed, so renaming one changes the cases it draws.
std::vector<Check> eventChecks()
{
    return {
        {"event-storm", "storms of any value on every pin, at any time; finite storms give finite output", eventStorm},
        {"text-pins", "empty, huge, binary and unterminated texts on every text pin", textPins},
        {"odd-event-times", "a pin's own value reported again, at odd times, changes no sample", oddEventTimes},
    };
}

}  // namespace modhost::validate
