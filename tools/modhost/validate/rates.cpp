// Sample rates from 1 kHz to 768 kHz, also changing while the module runs, and block
// sizes from 1 to 16384, with process calls of changing length and stretches split by
// events: the output stays finite,
// and a deterministic module's output does not depend on how the host splits the run.
#include <algorithm>

#include "modhost/legacy_instance.h"
#include "modhost/module_instance.h"
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

const float kRates[] = {8000.0f,  11025.0f, 22050.0f,  32000.0f,  44100.0f, 48000.0f,
                        88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f};
const int32_t kBlocks[] = {2, 3, 7, 16, 31, 64, 100, 256, 512, 1000, 1024, 4096, 8192};

std::string where(float rate, int32_t block) { return floatText(rate) + " Hz, block " + std::to_string(block); }

void ratesAndBlocks(CheckContext& context)
{
    Random& random = context.random();
    // The extremes always, and pairs between them.
    std::vector<std::pair<float, int32_t>> cases{{1000.0f, 1}, {1000.0f, 16384}, {768000.0f, 1}, {768000.0f, 16384}};
    for (int64_t i = context.scaled(4, 40); i > 0; --i) cases.emplace_back(random.pick(kRates), random.pick(kBlocks));
    for (const auto& [rate, block] : cases) {
        auto host = newAudio(context, rate, block);
        ScenarioShape shape;
        // A few blocks, and at least 20 ms of sound, within a bound that keeps single-frame
        // blocks quick.
        shape.frames = std::min<int64_t>(std::max<int64_t>(int64_t{block} * 3, static_cast<int64_t>(rate * 0.02f)),
                                         block == 1 ? 4096 : 65536);
        shape.changes = 6;
        const Scenario scenario = randomScenario(*host, random, shape);
        // Calls of any length up to the block, changing from call to call.
        play(scenario, *host, &random, block);
        if (auto bad = firstNonFinite(*host))
            context.fail(where(rate, block) + ": output \"" + host->pins()[static_cast<size_t>(bad->first)].name +
                         "\" not finite at frame " + std::to_string(bad->second));
        // The rate and block size were the host's: the module saw what it was told.
        if (host->sampleRate() != rate || host->blockSize() != block)
            context.fail(where(rate, block) + ": the host could not run at that rate and size");
    }

    // A host whose rate changes while the module runs, as when the user picks another
    // audio device: now and then, never so often that a filter's own settling is all
    // that is heard (a high-Q filter switched between designs every few calls may grow
    // without bound, as under its fastest modulation).
    const float all_rates[] = {1000.0f, 8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 768000.0f};
    const int64_t changing = context.scaled(2, 12);
    for (int64_t n = 0; n < changing; ++n) {
        const int32_t block = random.pick(kBlocks);
        auto host = newAudio(context, random.pick(all_rates), block);
        ScenarioShape shape;
        shape.frames = 16384;
        shape.changes = 6;
        const Scenario scenario = randomScenario(*host, random, shape);
        Player player(scenario, *host, &random, block);
        std::string rates_told;
        for (int calls = 0; player.step(); ++calls) {
            if (calls % 60 != 59) continue;
            const float rate = random.pick(all_rates);
            if (auto* module = dynamic_cast<ModuleInstance*>(host.get())) module->dispatch(AudioSetSampleRate, 0, 0, nullptr, rate);
            if (auto* legacy = dynamic_cast<LegacyInstance*>(host.get())) legacy->dispatch(LegacySetSampleRate, 0, 0, nullptr, rate);
            if (rates_told.size() < 60) rates_told += " " + floatText(rate);
        }
        if (auto bad = firstNonFinite(*host))
            context.fail("block " + std::to_string(block) + ", the rate changing while it runs (" + rates_told +
                         " ...): output not finite at frame " + std::to_string(bad->second));
    }
    context.note(std::to_string(cases.size()) + " rate and block pairs, " + std::to_string(changing) +
                 " runs with the rate changing now and then");
}

void splitInvariance(CheckContext& context)
{
    Random& random = context.random();
    const int64_t scenarios = context.scaled(2, 12);
    int64_t compared = 0;
    for (int64_t n = 0; n < scenarios; ++n) {
        const float rate = random.pick(kRates);
        const int32_t block = random.pick(kBlocks);
        auto first = newAudio(context, rate, block);
        ScenarioShape shape;
        shape.frames = context.scaled(4096, 32768);
        shape.changes = 10;
        const Scenario scenario = randomScenario(*first, random, shape);
        play(scenario, *first, nullptr, block);

        // The same run again must give the same samples, or the module is not
        // deterministic and nothing can be said of its splits.
        auto again = newAudio(context, rate, block);
        play(scenario, *again, nullptr, block);
        if (compareOutputs(*first, *again)) {
            context.skip("two identical runs gave different samples: the module is not deterministic");
        }

        struct Split {
            const char* what;
            int32_t block;
            bool random_calls;
            int32_t longest;
        };
        const int32_t other_block = random.pick(kBlocks);
        const Split splits[] = {
            {"calls of random length", block, true, block},
            {"calls of one frame", block, false, 1},
            {"another block size and random calls", other_block, true, other_block},
        };
        for (const Split& split : splits) {
            auto other = newAudio(context, rate, split.block);
            Scenario shorter = scenario;
            // Single frames: a shorter run is enough.
            if (split.longest == 1) shorter.frames = std::min<int64_t>(shorter.frames, 8192);
            play(shorter, *other, split.random_calls ? &random : nullptr, split.longest);
            if (auto mismatch = compareOutputs(*first, *other, shorter.frames))
                context.fail(where(rate, block) + " against " + split.what + " (block " + std::to_string(split.block) +
                             "): " + describe(*first, *mismatch));
            ++compared;
        }
    }
    context.note(std::to_string(compared) + " splits compared with whole blocks");
}

}  // namespace

std::vector<Check> timingChecks()
{
    return {
        {"rates-and-blocks", "1 kHz to 768 kHz, blocks of 1 to 16384 frames, calls of any length: finite output",
         ratesAndBlocks},
        {"split-invariance", "the same run split into other blocks, calls and stretches gives the same samples",
         splitInvariance},
    };
}

}  // namespace modhost::validate
