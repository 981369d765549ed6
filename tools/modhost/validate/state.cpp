// State round trip: a patch's state is its pin values. A module whose pins went through
// a history of changes, and a new module given only the values the host stored, must
// then produce the same output sample for sample.
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

void stateRoundTrip(CheckContext& context)
{
    Random& random = context.random();
    const int64_t rounds = context.scaled(3, 30);
    for (int64_t n = 0; n < rounds; ++n) {
        const int32_t block = 1 + random.below(1024);
        auto edited = newAudio(context, 44100.0f, block);
        const std::vector<int> values = valueInputs(*edited);
        if (values.empty()) context.skip("the audio object holds no pins but audio ones");

        // The history: several values for every pin, at several times, over silent
        // inputs; a text pin takes one text, sent again and again, for a text that
        // changes only part of a module's state is a history no stored value can hold.
        Scenario history;
        history.frames = context.scaled(2048, 16384);
        for (int pin : audioInputs(*edited)) {
            Action silent;
            silent.pin = pin;
            silent.is_source = true;
            silent.source = SourcePlan::constant(edited->pinValue(pin).real);
            history.add(std::move(silent));
        }
        std::vector<PinValue> texts(edited->pins().size());
        for (int pin : values) {
            const PinInfo& info = edited->pins()[static_cast<size_t>(pin)];
            if (info.data_type == PinText) texts[static_cast<size_t>(pin)] = listValue(info, random);
        }
        for (int k = static_cast<int>(context.scaled(8, 60)); k > 0; --k) {
            Action change;
            change.frame = random.chance(3) ? 0 : random.between(0, history.frames - 1);
            change.pin = random.pick(values);
            const PinInfo& info = edited->pins()[static_cast<size_t>(change.pin)];
            change.value = info.data_type == PinText ? texts[static_cast<size_t>(change.pin)] : listValue(info, random);
            history.add(std::move(change));
        }
        play(history, *edited, &random, block);

        // The patch as the host stored it, restored into a new module over the same
        // silent stretch.
        auto restored = newAudio(context, 44100.0f, block);
        Scenario restore;
        restore.frames = history.frames;
        for (const Action& action : history.actions)
            if (action.is_source) restore.add(action);
        for (int pin : values) {
            Action stored;
            stored.pin = pin;
            stored.value = edited->pinValue(pin);
            restore.add(std::move(stored));
        }
        play(restore, *restored, nullptr, block);

        // Then the same sound through both.
        ScenarioShape shape;
        shape.frames = context.scaled(8192, 65536);
        shape.changes = 0;
        Scenario sound = randomScenario(*edited, random, shape);
        for (Action& action : sound.actions) action.frame += history.frames;
        sound.frames += history.frames;
        edited->clearOutputs();
        restored->clearOutputs();
        const uint32_t calls = random.next();
        Random edited_calls(calls), restored_calls(calls);
        play(sound, *edited, &edited_calls, block);
        play(sound, *restored, &restored_calls, block);
        if (auto mismatch = compareOutputs(*edited, *restored)) {
            std::string stored;
            for (int pin : values)
                stored += " " + edited->pins()[static_cast<size_t>(pin)].name + "=" +
                          valueText(edited->pins()[static_cast<size_t>(pin)], edited->pinValue(pin));
            context.fail("round " + std::to_string(n + 1) + ", block " + std::to_string(block) + ", stored" + stored +
                         ": " + describe(*edited, *mismatch) + " (edited against restored)");
        }
    }
    context.note(std::to_string(rounds) + " histories stored and restored");
}

}  // namespace

std::vector<Check> stateChecks()
{
    return {{"state-round-trip", "a new module given the stored pin values sounds like the one that was edited",
             stateRoundTrip}};
}

}  // namespace modhost::validate
