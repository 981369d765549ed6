// Loads the envelope plug-in through its exports and drives it with the host library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "support/plugin_path.h"

class VelmoraHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
        ASSERT_TRUE(library) << error;
    }

    std::unique_ptr<modhost::ModuleInstance> makeInstance(int32_t block_size = 64, float rate = 44100.0f)
    {
        std::string error;
        // The instance is made from the fixture's library, so it must not outlive it. One held in
        // a local variable of the test is gone before the fixture is destroyed.
        auto instance = modhost::ModuleInstance::create(*library, &error);
        EXPECT_TRUE(instance) << error;
        // The EXPECT above does not stop the function, and an ASSERT cannot be used in one that
        // returns a value, so the caller receives null on failure.
        if (!instance) return instance;
        instance->setSampleRate(rate);
        instance->setBlockSize(block_size);
        instance->open();
        return instance;
    }

    // A failed ASSERT leaves only this function; the calling test goes on with the pin unset.
    void setPin(modhost::ModuleInstance& instance, const char* name, const std::string& text)
    {
        const int pin = instance.findPin(name);
        ASSERT_GE(pin, 0) << name;
        std::string error;
        auto value = modhost::parsePinValue(instance.pins()[static_cast<size_t>(pin)], text, &error);
        ASSERT_TRUE(value) << error;
        instance.setPinValue(pin, *value);
    }

    std::unique_ptr<modhost::PluginLibrary> library;
};
