// What a process call costs: no memory allocated inside it (nor inside the events
// delivered between stretches), counted by the program's allocator hooks; and the time
// per sample, which must leave the module faster than real time.
#include <algorithm>
#include <cstdlib>

#include "modhost/process_watch.h"
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

// Allocations the hooks must see, made as a plug-in would make them inside a process
// call; through volatile pointers, so that no compiler can leave them out.
uint64_t probeAllocations()
{
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    void* (*volatile allocate_object)(size_t) = static_cast<void* (*)(size_t)>(::operator new);
    void (*volatile release_object)(void*) = static_cast<void (*)(void*)>(::operator delete);
    watch::resetTotals();
    {
        watch::PluginCallScope scope(watch::CallKind::Process);
        release(allocate(24));
        release_object(allocate_object(40));
    }
    return watch::totals().process_allocations;
}

// Sources and settings that keep the module busy: the first input streaming noise, the
// pins at values of their lists, some of them changing as it runs.
Scenario busyScenario(const AudioHost& host, Random& random, int64_t frames, int changes)
{
    ScenarioShape shape;
    shape.frames = frames;
    shape.changes = changes;
    shape.streaming = true;
    Scenario scenario = randomScenario(host, random, shape);
    const std::vector<int> inputs = audioInputs(host);
    if (!inputs.empty()) {
        Action noise;
        noise.pin = inputs[0];
        noise.is_source = true;
        noise.source = SourcePlan::noise(random.next(), 1.0f);
        scenario.actions.erase(std::remove_if(scenario.actions.begin(), scenario.actions.end(),
                                              [&](const Action& a) { return a.is_source && a.pin == inputs[0]; }),
                               scenario.actions.end());
        scenario.add(std::move(noise));
    }
    return scenario;
}

void noAllocation(CheckContext& context)
{
    const char* why = nullptr;
    if (!watch::allocationsCounted(&why)) context.skip(why);
    if (probeAllocations() < 2) context.abort("the allocator hooks counted none of the allocations made to try them");

    Random& random = context.random();
    const int64_t runs = context.scaled(3, 30);
    for (int64_t n = 0; n < runs; ++n) {
        const int32_t block = 1 + random.below(1024);
        auto host = newAudio(context, 44100.0f, block);
        ScenarioShape shape;
        shape.frames = context.scaled(8192, 65536);
        shape.changes = static_cast<int>(context.scaled(20, 200));
        shape.wild_values = n % 2 == 1;
        shape.finite = n % 4 != 3;
        const Scenario scenario = n % 3 == 0 ? busyScenario(*host, random, shape.frames, shape.changes)
                                             : randomScenario(*host, random, shape);
        watch::resetTotals();
        play(scenario, *host, &random, block);
        const watch::Totals totals = watch::totals();
        const std::string run = "run " + std::to_string(n + 1) + " (block " + std::to_string(block) + ", " +
                                std::to_string(totals.process_calls) + " process calls)";
        if (totals.process_allocations > 0)
            context.fail(run + ": " + std::to_string(totals.process_allocations) + " allocations inside process calls");
        if (totals.event_allocations > 0)
            context.fail(run + ": " + std::to_string(totals.event_allocations) +
                         " allocations inside events delivered between stretches");
        if (totals.process_calls == 0) context.fail(run + ": no process call was counted");
    }
    context.note(std::to_string(runs) + " runs with the allocator watched inside every process call and event");
}

void processTime(CheckContext& context)
{
    Random& random = context.random();
    const int64_t runs = context.scaled(3, 12);
    const int64_t frames = context.scaled(44100, 441000);
    double total_seconds = 0.0, worst = 0.0;
    int64_t total_frames = 0;
    for (int64_t n = 0; n < runs; ++n) {
        auto host = newAudio(context, 44100.0f, 256);
        const Scenario scenario = busyScenario(*host, random, frames, 4);
        watch::resetTotals();
        watch::setTiming(true);
        play(scenario, *host, nullptr, 256);
        watch::setTiming(false);
        const double seconds = static_cast<double>(watch::totals().process_nanoseconds) * 1e-9;
        const int64_t awake = std::max<int64_t>(host->stats().frames - host->stats().frames_asleep, 1);
        total_seconds += seconds;
        total_frames += awake;
        worst = std::max(worst, seconds / static_cast<double>(awake));
    }
    const double per_sample = total_seconds / static_cast<double>(std::max<int64_t>(total_frames, 1));
    context.measure("ns_per_sample", per_sample * 1e9);
    context.measure("worst_ns_per_sample", worst * 1e9);
    // One sample of 44.1 kHz audio lasts 22.7 microseconds: a module slower than that
    // cannot run live in any host.
    if (worst > 1.0 / 44100.0)
        context.fail("a sample takes " + std::to_string(worst * 1e9) + " ns, more than it lasts at 44.1 kHz");
    context.note(std::to_string(total_frames) + " frames timed inside process calls");
}

}  // namespace

std::vector<Check> processCostChecks()
{
    return {
        {"no-allocation", "no memory allocated inside process calls or the events between stretches", noAllocation},
        {"process-time", "time per sample inside process calls; faster than real time", processTime},
    };
}

}  // namespace modhost::validate
