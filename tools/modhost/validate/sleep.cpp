// Sleep and wake: a module that asks to sleep, left uncalled with its outputs held and
// woken by the next event, produces exactly what it produces when the host keeps
// calling it.
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

void sleepWake(CheckContext& context)
{
    Random& random = context.random();
    const int64_t scenarios = context.scaled(3, 24);
    int64_t slept = 0, frames_asleep = 0, requests = 0;
    for (int64_t n = 0; n < scenarios; ++n) {
        const int32_t block = 16 + random.below(1024);
        auto honoured = newAudio(context, 44100.0f, block);
        ScenarioShape shape;
        shape.frames = context.scaled(20000, 120000);
        shape.changes = 8;
        // Mostly edges, so that the module falls silent, with streaming now and then.
        shape.streaming = random.chance(2);
        const Scenario scenario = randomScenario(*honoured, random, shape);
        // The same calls for both hosts.
        const uint32_t calls = random.next();
        Random honoured_calls(calls), ignored_calls(calls);
        play(scenario, *honoured, &honoured_calls, block);

        auto ignored = newAudio(context, 44100.0f, block);
        ignored->setSleepHonoured(false);
        play(scenario, *ignored, &ignored_calls, block);

        requests += honoured->stats().sleep_requests;
        if (honoured->stats().frames_asleep > 0) {
            ++slept;
            frames_asleep += honoured->stats().frames_asleep;
        }
        if (auto mismatch = compareOutputs(*ignored, *honoured))
            context.fail("block " + std::to_string(block) + ", woken after " +
                         std::to_string(honoured->stats().frames_asleep) + " frames asleep: " +
                         describe(*ignored, *mismatch) + " (kept running against slept)");
    }
    if (requests == 0) context.skip("the module never asked to sleep");
    context.note(std::to_string(slept) + " of " + std::to_string(scenarios) + " runs slept, " +
                 std::to_string(frames_asleep) + " frames asleep in all");
}

}  // namespace

std::vector<Check> sleepChecks()
{
    return {{"sleep-wake", "a module left asleep continues exactly as if it had been called", sleepWake}};
}

}  // namespace modhost::validate
