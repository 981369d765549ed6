// Hostile audio on every input: NaN, infinities, subnormals, 1e30 and silence, in every
// setting of the module's lists. Finite input gives finite output; a parameter with a
// declared range gives finite output whatever it is fed; and subnormal input costs no
// more time than normal input.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "modhost/process_watch.h"
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

struct Hostile {
    const char* what;
    std::vector<float> pattern;  // repeated
    bool finite;
    // Whether the output must stay finite: for finite input always, except that a
    // parameter with a declared range swinging between its extremes at every sample is
    // the module's own matter; and a parameter with a declared range held at NaN or an
    // infinity must give finite output too.
    bool demandsFinite(bool parameter) const
    {
        const bool steady = pattern.size() == 1;
        return parameter ? steady : finite;
    }
};

std::vector<Hostile> hostileInputs()
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tiny = fromBits(1), big_subnormal = fromBits(0x007FFFFF);
    return {
        {"silence", {0.0f}, true},
        {"-0", {-0.0f}, true},
        {"1e30", {1e30f}, true},
        {"-1e30", {-1e30f}, true},
        {"1e30 alternating in sign", {1e30f, -1e30f}, true},
        {"the smallest subnormal", {tiny}, true},
        {"subnormals of both signs", {tiny, -big_subnormal, big_subnormal, -tiny}, true},
        {"the smallest normal", {FLT_MIN}, true},
        {"subnormals and 1e30", {big_subnormal, 1e30f, 0.0f, -1e30f}, true},
        {"NaN", {nan}, false},
        {"infinity", {inf}, false},
        {"-infinity", {-inf}, false},
        {"NaN among ordinary samples", {0.5f, nan, -0.5f, 0.25f}, false},
        {"infinities of both signs", {inf, -inf}, false},
    };
}

// Every setting of the Enum pins that have lists, or a random sample of them.
std::vector<std::vector<std::pair<int, int32_t>>> enumSettings(const AudioHost& host, Random& random, int64_t most)
{
    std::vector<std::pair<int, std::vector<int32_t>>> lists;
    for (int pin : valueInputs(host)) {
        const PinInfo& info = host.pins()[static_cast<size_t>(pin)];
        if (info.data_type != PinEnum) continue;
        std::vector<int32_t> items = enumValues(info.list);
        if (!items.empty()) lists.emplace_back(pin, std::move(items));
    }
    int64_t product = 1;
    for (const auto& [pin, items] : lists) product = std::min<int64_t>(product * static_cast<int64_t>(items.size()), 1 << 20);
    std::vector<std::vector<std::pair<int, int32_t>>> settings;
    if (product <= most) {
        for (int64_t n = 0; n < product; ++n) {
            std::vector<std::pair<int, int32_t>> setting;
            int64_t rest = n;
            for (const auto& [pin, items] : lists) {
                setting.emplace_back(pin, items[static_cast<size_t>(rest % static_cast<int64_t>(items.size()))]);
                rest /= static_cast<int64_t>(items.size());
            }
            settings.push_back(std::move(setting));
        }
    } else {
        for (int64_t n = 0; n < most; ++n) {
            std::vector<std::pair<int, int32_t>> setting;
            for (const auto& [pin, items] : lists) setting.emplace_back(pin, random.pick(items));
            settings.push_back(std::move(setting));
        }
    }
    return settings;
}

// The set-up shared by both checks: the Enum pins set, the other value pins given a
// value of their lists, the first audio input streaming noise unless it is the pin under
// test, the other inputs at their defaults.
Scenario setUp(const AudioHost& host, Random& random, const std::vector<std::pair<int, int32_t>>& setting, int tested,
               const SourcePlan& on_tested, int64_t frames)
{
    Scenario scenario;
    scenario.frames = frames;
    for (int pin : valueInputs(host)) {
        const PinInfo& info = host.pins()[static_cast<size_t>(pin)];
        if (info.data_type == PinEnum && !enumValues(info.list).empty()) continue;
        Action action;
        action.pin = pin;
        action.value = listValue(info, random);
        scenario.add(std::move(action));
    }
    for (const auto& [pin, value] : setting) {
        Action action;
        action.pin = pin;
        action.value.integer = value;
        scenario.add(std::move(action));
    }
    const std::vector<int> inputs = audioInputs(host);
    for (size_t i = 0; i < inputs.size(); ++i) {
        Action action;
        action.pin = inputs[i];
        action.is_source = true;
        if (inputs[i] == tested)
            action.source = on_tested;
        else if (i == 0)
            action.source = SourcePlan::noise(random.next(), 1.0f);
        else
            action.source = SourcePlan::constant(host.pinValue(inputs[i]).real);
        scenario.add(std::move(action));
    }
    return scenario;
}

std::string settingText(const AudioHost& host, const std::vector<std::pair<int, int32_t>>& setting)
{
    std::string text;
    for (const auto& [pin, value] : setting)
        text += (text.empty() ? "" : ", ") + host.pins()[static_cast<size_t>(pin)].name + "=" + std::to_string(value);
    return text.empty() ? "defaults" : text;
}

void hostileAudio(CheckContext& context)
{
    Random& random = context.random();
    auto probe = newAudio(context, 44100.0f, 256);
    // Open and kept for the whole check: what a library shares among its instances at
    // one rate is made once, not for every case.
    probe->open();
    const std::vector<int> inputs = audioInputs(*probe);
    if (inputs.empty()) context.skip("the module has no audio inputs");
    const auto settings = enumSettings(*probe, random, context.scaled(8, 64));
    const std::vector<Hostile> hostile = hostileInputs();

    struct Case {
        size_t setting;
        int pin;
        size_t value;
    };
    std::vector<Case> cases;
    for (size_t s = 0; s < settings.size(); ++s)
        for (int pin : inputs)
            for (size_t v = 0; v < hostile.size(); ++v) cases.push_back({s, pin, v});
    const auto most = static_cast<size_t>(context.scaled(40, 4000));
    if (cases.size() > most) {
        for (size_t i = 0; i < most; ++i) std::swap(cases[i], cases[i + static_cast<size_t>(random.below(static_cast<int32_t>(cases.size() - i)))]);
        cases.resize(most);
    }
    for (const Case& c : cases) {
        const Hostile& h = hostile[c.value];
        const PinInfo& pin = probe->pins()[static_cast<size_t>(c.pin)];
        const int32_t block = 1 + random.below(512);
        auto host = newAudio(context, 44100.0f, block);
        play(setUp(*host, random, settings[c.setting], c.pin, SourcePlan::repeating(h.pattern), 1024), *host, &random, block);
        if (!h.demandsFinite(hasRangeList(pin))) continue;
        if (auto bad = firstNonFinite(*host))
            context.fail(std::string(h.what) + " on \"" + pin.name + "\" (" + settingText(*host, settings[c.setting]) +
                         "): output \"" + host->pins()[static_cast<size_t>(bad->first)].name + "\" not finite at frame " +
                         std::to_string(bad->second));
    }
    context.note(std::to_string(cases.size()) + " cases: " + std::to_string(settings.size()) + " settings, " +
                 std::to_string(inputs.size()) + " inputs, " + std::to_string(hostile.size()) + " kinds of input");
}

// Time spent inside the module's process calls for one run.
double processSeconds(CheckContext& context, const Scenario& scenario)
{
    auto host = newAudio(context, 44100.0f, 512);
    watch::resetTotals();
    watch::setTiming(true);
    play(scenario, *host, nullptr, 512);
    watch::setTiming(false);
    return static_cast<double>(watch::totals().process_nanoseconds) * 1e-9;
}

// The least time of a few runs of each scenario, the runs taken in turn, so that a busy
// machine slows both alike.
std::pair<double, double> leastProcessSeconds(CheckContext& context, const Scenario& first, const Scenario& second,
                                              int repeats)
{
    double least_first = HUGE_VAL, least_second = HUGE_VAL;
    for (int r = 0; r < repeats; ++r) {
        least_first = std::min(least_first, processSeconds(context, first));
        least_second = std::min(least_second, processSeconds(context, second));
    }
    return {least_first, least_second};
}

void denormalSpeed(CheckContext& context)
{
    Random& random = context.random();
    auto probe = newAudio(context, 44100.0f, 512);
    const std::vector<int> inputs = audioInputs(*probe);
    if (inputs.empty()) context.skip("the module has no audio inputs");
    auto settings = enumSettings(*probe, random, context.scaled(1, 6));
    settings.insert(settings.begin(), std::vector<std::pair<int, int32_t>>{});  // the defaults first
    settings.resize(std::min<size_t>(settings.size(), static_cast<size_t>(context.scaled(2, 7))));
    const int64_t frames = context.scaled(16384, 262144);
    const int repeats = static_cast<int>(context.scaled(3, 7));
    // The inputs in a random order, as many as the strictness asks for.
    std::vector<int> tried = inputs;
    for (size_t i = tried.size(); i > 1; --i) std::swap(tried[i - 1], tried[static_cast<size_t>(random.below(static_cast<int32_t>(i)))]);
    tried.resize(std::min<size_t>(tried.size(), static_cast<size_t>(context.scaled(2, 16))));
    double worst = 0.0;
    std::string worst_case;
    for (const auto& setting : settings) {
        for (int pin : tried) {
            const uint32_t seed = random.next();
            // The same noise at two scales: ordinary samples, and samples all subnormal.
            const SourcePlan normal = SourcePlan::noise(seed, 0.5f);
            const SourcePlan subnormal = SourcePlan::noise(seed, 1e-39f);
            Random same(seed);
            const Scenario with_normal = setUp(*probe, same, setting, pin, normal, frames);
            Random same_again(seed);
            const Scenario with_subnormal = setUp(*probe, same_again, setting, pin, subnormal, frames);
            double t_normal = 0.0, t_subnormal = 0.0;
            std::tie(t_normal, t_subnormal) = leastProcessSeconds(context, with_normal, with_subnormal, repeats);
            // Three times as slow, and by a millisecond at least: no timer jitter does that.
            const auto slow = [&] { return t_subnormal > 3.0 * t_normal && t_subnormal - t_normal > 1e-3; };
            // A slow case is measured again, longer, before it counts: a real slowdown
            // repeats, a moment of a busy machine does not.
            if (slow()) std::tie(t_normal, t_subnormal) = leastProcessSeconds(context, with_normal, with_subnormal, 2 * repeats);
            const double ratio = t_subnormal / std::max(t_normal, 1e-9);
            if (ratio > worst) {
                worst = ratio;
                worst_case = "\"" + probe->pins()[static_cast<size_t>(pin)].name + "\" (" + settingText(*probe, setting) + ")";
            }
            if (slow()) {
                char text[96];
                std::snprintf(text, sizeof text, "%.3f ms against %.3f ms", t_subnormal * 1e3, t_normal * 1e3);
                context.fail("subnormal samples on \"" + probe->pins()[static_cast<size_t>(pin)].name + "\" (" +
                             settingText(*probe, setting) + ") take " + text + " for ordinary ones");
            }
        }
    }
    context.measure("subnormal_time_ratio", worst);
    context.note("the slowest against ordinary samples: subnormals on " + worst_case);
}

}  // namespace

std::vector<Check> audioInputChecks()
{
    return {
        {"hostile-audio", "NaN, infinities, subnormals, 1e30 and silence on every input, in every setting", hostileAudio},
        {"denormal-speed", "subnormal input costs no more time than ordinary input", denormalSpeed},
    };
}

}  // namespace modhost::validate
