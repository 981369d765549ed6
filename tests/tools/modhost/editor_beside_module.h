// A built plug-in's editor beside its audio module, loaded through the library's exports,
// for tests of what the host does with an editor.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "modhost/editor_instance.h"
#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "support/plugin_path.h"

struct EditorBesideModule {
    std::unique_ptr<modhost::PluginLibrary> library;
    std::unique_ptr<modhost::ModuleInstance> audio;
    std::unique_ptr<modhost::EditorInstance> editor;

    // False, with a test failure, when the plug-in cannot be driven.
    bool open(const std::string& plugin)
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath(plugin), &error);
        if (library) audio = modhost::ModuleInstance::create(*library, &error);
        if (audio) editor = modhost::EditorInstance::create(*library, *audio, &error);
        EXPECT_TRUE(editor) << plugin << ": " << error;
        if (!editor) return false;
        editor->setWindowSize(400, 200);
        audio->open();
        editor->initialise(false);
        return true;
    }
    void set(const std::string& name, const std::string& text)
    {
        const int pin = editor->findPin(name);
        ASSERT_GE(pin, 0) << name;
        std::string error;
        auto value = modhost::parsePinValue(editor->pins()[static_cast<size_t>(pin)], text, &error);
        ASSERT_TRUE(value) << error;
        editor->setPinValue(pin, *value);
    }
};
