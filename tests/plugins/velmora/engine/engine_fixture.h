// Loads the envelope plug-in through its exports and drives it with the host library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "support/plugin_path.h"

// Brace lists in the tests fill these fields in order, so {text, 1, 2} sets sustain 1 and end 2
// and leaves invert and amp_mod at 0. Reordering the fields would silently change those tests.
struct EnvelopeSetup {
    std::string params;
    // Stages are numbered 0 to 7, so 8 names none of them and the envelope runs through without
    // waiting.
    int sustain = 8;
    int end = 7;
    int invert = 0;
    int amp_mod = 0;
};

class VelmoraHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
        ASSERT_TRUE(library) << error;
    }

    // Returns null after recording a failure, because ASSERT macros cannot be used in a function
    // that returns a value. Callers must check the pointer themselves.
    std::unique_ptr<modhost::ModuleInstance> makeInstance(int32_t block_size = 64, float rate = 44100.0f)
    {
        std::string error;
        auto instance = modhost::ModuleInstance::create(*library, &error);
        EXPECT_TRUE(instance) << error;
        if (!instance) return instance;
        // The rate has to be set before open(), since opening makes the plug-in send it to its
        // editor.
        instance->setSampleRate(rate);
        instance->setBlockSize(block_size);
        instance->open();
        return instance;
    }

    // A failed ASSERT leaves only this function, so configure() still goes on to the next pin.
    static void setPin(modhost::ModuleInstance& instance, const char* name, const std::string& text)
    {
        const int pin = instance.findPin(name);
        ASSERT_GE(pin, 0) << name;
        std::string error;
        auto value = modhost::parsePinValue(instance.pins()[static_cast<size_t>(pin)], text, &error);
        ASSERT_TRUE(value) << error;
        instance.setPinValue(pin, *value);
    }

    static void configure(modhost::ModuleInstance& instance, const EnvelopeSetup& setup)
    {
        setPin(instance, "EnvParams", setup.params);
        setPin(instance, "Sustain Seg", std::to_string(setup.sustain));
        setPin(instance, "End Seg", std::to_string(setup.end));
        setPin(instance, "Invert", std::to_string(setup.invert));
        setPin(instance, "Amp/Mod", std::to_string(setup.amp_mod));
    }

    // Gate edges in frames; renders `frames` samples of "Envelope Out".
    std::vector<float> render(const EnvelopeSetup& setup, std::vector<std::pair<int64_t, float>> gate, int64_t frames,
                              int32_t block_size = 64)
    {
        // Each render replaces the previous instance, so stats and status reports read afterwards
        // belong to the latest render only.
        instance = makeInstance(block_size);
        if (!instance) return {};
        configure(*instance, setup);
        instance->setSource(instance->findPin("Gate"), modhost::makeEdges(0.0f, std::move(gate)));
        instance->run(frames);
        return instance->output(instance->findPin("Envelope Out"));
    }

    // Declared before the instance so that it is destroyed after it: the module's code must stay
    // loaded until the instance is gone.
    std::unique_ptr<modhost::PluginLibrary> library;
    std::unique_ptr<modhost::ModuleInstance> instance;
};
