// Loading, unloading and instances: the library loads and unloads any number of times
// and answers the same each time; any number of objects live at once, made and freed
// in any order; and each object is independent of every other.
#include <algorithm>
#include <cstring>

#include "modhost/audio_instance.h"
#include "modhost/editor_instance.h"
#include "modhost/legacy_instance.h"
#include "modhost/module_instance.h"
#include "validate/checks.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string("(none)"); }

// What a library says about itself: its properties and its pin list.
std::string selfDescription(const PluginLibrary& library, std::string* error)
{
    std::string description;
    if (library.kind() == PluginKind::Module) {
        ModuleProperties properties{};
        if (!readModuleProperties(library, properties)) return {};
        description = textOf(properties.name) + "|" + textOf(properties.identifier) + "|" + textOf(properties.about) +
                      "|" + std::to_string(properties.flags) + "|" + std::to_string(properties.interface_version);
    }
    auto host = createAudioHost(library, error);
    if (!host) return {};
    for (const auto& [label, text] : host->describe()) description += "|" + label + "=" + text;
    for (const PinInfo& pin : host->pins())
        description += "|" + pin.name + "," + std::to_string(pin.data_type) + "," + std::to_string(pin.direction) + "," +
                       std::to_string(pin.flags) + "," + pin.default_value + "," + pin.list;
    return description;
}

void loadUnload(CheckContext& context)
{
    const std::string& path = context.subject().path;
    std::string error;
    std::string first;
    const int64_t rounds = context.scaled(4, 60);
    for (int64_t round = 0; round < rounds; ++round) {
        auto library = PluginLibrary::load(path, &error);
        if (!library) context.abort("load " + std::to_string(round + 1) + " failed: " + error);
        // Sometimes a second load of the same file while the first is held.
        std::unique_ptr<PluginLibrary> again;
        if (context.random().chance(3)) again = PluginLibrary::load(path, &error);
        const std::string description = selfDescription(again ? *again : *library, &error);
        if (description.empty()) context.abort("load " + std::to_string(round + 1) + ": the library describes no module: " + error);
        if (round == 0)
            first = description;
        else if (description != first)
            context.fail("load " + std::to_string(round + 1) + " describes the module otherwise than the first load did");
        auto host = createAudioHost(*library, &error);
        if (!host) context.abort("load " + std::to_string(round + 1) + ": no audio object: " + error);
        host->setBlockSize(64);
        host->run(64 * (1 + context.random().below(4)));
        if (auto bad = firstNonFinite(*host))
            context.fail("load " + std::to_string(round + 1) + ": output not finite at frame " + std::to_string(bad->second));
        // The objects go before the library that made them, the second load first or last.
        host.reset();
        if (context.random().chance(2)) again.reset();
    }

    // The exports' answers for modules the library does not hold.
    auto library = PluginLibrary::load(path, &error);
    if (!library) context.abort(error);
    if (library->kind() == PluginKind::Module) {
        ModuleProperties none{};
        library->getModuleProperties()(0, nullptr);  // a host that passes no record
        for (int32_t index : {1, 2, -1, 1000, INT32_MIN, INT32_MAX}) {
            std::memset(&none, 0, sizeof none);
            const int32_t answer = library->getModuleProperties()(index, &none);
            if (answer != 0) continue;  // the library holds a module there; makeModule may answer
            for (int32_t type : {1, 2}) {
                void* made = library->makeModule()(index, type, HostObject::callback(), nullptr);
                if (made) context.fail("makeModule(" + std::to_string(index) + ", " + std::to_string(type) +
                                       ") made an object for a module index getModuleProperties does not know");
            }
        }
        for (int32_t type : {0, 3, -1, 1000, INT32_MIN}) {
            if (library->makeModule()(0, type, HostObject::callback(), nullptr))
                context.fail("makeModule(0, " + std::to_string(type) + ") made an object of an unknown type");
        }
    }
    context.note(std::to_string(rounds) + " loads");
}

// Many objects alive at once, made, opened, run and freed in random order.
void manyInstances(CheckContext& context)
{
    Random& random = context.random();
    const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f};
    struct Live {
        std::unique_ptr<DrivenModule> audio;
        std::unique_ptr<EditorInstance> editor;
        bool opened = false;
    };
    std::vector<Live> live;
    const int64_t most = context.scaled(6, 64);
    const int64_t operations = context.scaled(60, 1500);
    int64_t made = 0;
    for (int64_t op = 0; op < operations; ++op) {
        const int what = random.below(10);
        if (what < 3 && static_cast<int64_t>(live.size()) < most) {
            Live l;
            l.audio = newAudio(context, random.pick(rates), 1 + random.below(512));
            if (context.subject().has_editor && random.chance(2)) {
                std::string error;
                l.editor = EditorInstance::create(context.library(), static_cast<ModuleInstance&>(*l.audio), &error);
                if (!l.editor) context.abort("no editor beside audio object " + std::to_string(made) + ": " + error);
            }
            live.push_back(std::move(l));
            ++made;
        } else if (what < 5 && !live.empty()) {
            // Freed in any order, opened or not, the editor before or after its module's run.
            const size_t k = static_cast<size_t>(random.below(static_cast<int32_t>(live.size())));
            live[k].editor.reset();
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (!live.empty()) {
            Live& l = live[static_cast<size_t>(random.below(static_cast<int32_t>(live.size())))];
            if (!l.opened) {
                l.audio->open();
                l.opened = true;
                if (l.editor) l.editor->initialise(random.chance(2));
            }
            const std::vector<int> values = valueInputs(*l.audio);
            if (!values.empty() && random.chance(2)) {
                const int pin = random.pick(values);
                l.audio->setPinValue(pin, listValue(l.audio->pins()[static_cast<size_t>(pin)], random));
            }
            l.audio->run(1 + random.below(2 * l.audio->blockSize()));
            if (auto bad = firstNonFinite(*l.audio))
                context.fail("an object among " + std::to_string(live.size()) + " alive put out a sample that is not finite at frame " +
                             std::to_string(bad->second));
            l.audio->clearOutputs();
        }
    }
    while (!live.empty()) {
        const size_t k = static_cast<size_t>(random.below(static_cast<int32_t>(live.size())));
        live[k].editor.reset();
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    context.note(std::to_string(made) + " objects, at most " + std::to_string(most) + " alive");
}

// Objects at different rates and settings run interleaved must each produce what they
// produce alone: nothing of one object may leak into another.
void independentInstances(CheckContext& context)
{
    Random& random = context.random();
    const float rates[] = {1000.0f, 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    struct Configuration {
        float rate;
        int32_t block;
        Scenario scenario;
    };
    std::vector<Configuration> configurations;
    const int64_t count = context.scaled(3, 10);
    auto probe = newAudio(context, 44100.0f, 64);
    // Each at a rate of its own for as long as the rates last: what one instance keeps of
    // its rate must not reach another.
    std::vector<float> unused(std::begin(rates), std::end(rates));
    for (int64_t i = 0; i < count; ++i) {
        if (unused.empty()) unused.assign(std::begin(rates), std::end(rates));
        const size_t k = static_cast<size_t>(random.below(static_cast<int32_t>(unused.size())));
        const float rate = unused[k];
        unused.erase(unused.begin() + static_cast<std::ptrdiff_t>(k));
        ScenarioShape shape;
        shape.frames = context.scaled(2048, 16384);
        shape.changes = 6;
        configurations.push_back({rate, 1 + random.below(700), randomScenario(*probe, random, shape)});
    }
    probe.reset();

    std::vector<std::unique_ptr<DrivenModule>> together;
    // Alone: each run to its end before the next is made ...
    std::vector<std::unique_ptr<DrivenModule>> solo;
    for (const Configuration& c : configurations) {
        solo.push_back(newAudio(context, c.rate, c.block));
        play(c.scenario, *solo.back(), nullptr, c.block);
    }
    // ... and all alive at once, one process call of one of them at a time.
    std::vector<std::unique_ptr<Player>> players;
    for (const Configuration& c : configurations) {
        together.push_back(newAudio(context, c.rate, c.block));
        players.push_back(std::make_unique<Player>(c.scenario, *together.back(), nullptr, c.block));
    }
    std::vector<size_t> running(players.size());
    for (size_t i = 0; i < running.size(); ++i) running[i] = i;
    while (!running.empty()) {
        const size_t k = static_cast<size_t>(random.below(static_cast<int32_t>(running.size())));
        if (!players[running[k]]->step()) running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (size_t i = 0; i < configurations.size(); ++i) {
        if (auto mismatch = compareOutputs(*solo[i], *together[i]))
            context.fail("object " + std::to_string(i + 1) + " of " + std::to_string(configurations.size()) + " (" +
                         floatText(configurations[i].rate) + " Hz, block " + std::to_string(configurations[i].block) +
                         ") run among the others: " + describe(*solo[i], *mismatch));
    }
    context.note(std::to_string(configurations.size()) + " objects interleaved");
}

}  // namespace

std::vector<Check> lifecycleChecks()
{
    return {
        {"load-unload", "the library loads and unloads many times, answering the same each time", loadUnload},
        {"instances", "many objects alive at once, made, run and freed in any order", manyInstances},
        {"instances-independent", "objects run interleaved produce what each produces alone", independentInstances},
    };
}

}  // namespace modhost::validate
