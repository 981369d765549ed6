// An envelope editor beside its audio module, both loaded through the library's
// exports and driven by the host library, with helpers that read what the host saw.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modhost/dialog_answers.h"
#include "modhost/editor_instance.h"
#include "modhost/editor_script.h"
#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "support/plugin_path.h"

inline constexpr char kDefaultNodes[] =
    "(0.0,0.0)(1.0,0.0)(2.0,0.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)";

inline std::string repeated(const std::string& group, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += group;
    return out;
}

class EditorHost : public ::testing::Test {
protected:
    using Pins = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
        ASSERT_TRUE(library) << error;
        // Dialogs reach the test, never the screen: without answers they are cancelled.
        redirect.emplace(dialogs, *library);
        ASSERT_TRUE(redirect->active());
    }

    // A patch: the audio module, its editor, pins kept from before (restored only),
    // then open and initialise, as a host loads a patch.
    void start(bool restored, const Pins& kept = {}, float rate = 44100.0f, int32_t width = 200, int32_t height = 100)
    {
        editor.reset();  // an editor never outlives the audio module it was made beside
        audio.reset();
        std::string error;
        audio = modhost::ModuleInstance::create(*library, &error);
        ASSERT_TRUE(audio) << error;
        audio->setSampleRate(rate);
        audio->setBlockSize(64);
        editor = modhost::EditorInstance::create(*library, *audio, &error);
        ASSERT_TRUE(editor) << error;
        editor->setWindowSize(width, height);
        for (const auto& [name, text] : kept) editor->restorePinValue(pinIndex(name), parse(name, text));
        audio->open();
        editor->initialise(restored);
    }

    int pinIndex(const std::string& name) const
    {
        const int pin = audio->findPin(name);
        EXPECT_GE(pin, 0) << name;
        return pin;
    }
    modhost::PinValue parse(const std::string& name, const std::string& text) const
    {
        std::string error;
        auto value = modhost::parsePinValue(audio->pins()[static_cast<size_t>(pinIndex(name))], text, &error);
        EXPECT_TRUE(value) << error;
        return value ? *value : modhost::PinValue{};
    }
    const modhost::PinValue& pin(const std::string& name) const { return editor->pinValue(pinIndex(name)); }
    std::string text(const std::string& name) const { return pin(name).text; }
    int32_t integer(const std::string& name) const { return pin(name).integer; }
    float real(const std::string& name) const { return pin(name).real; }

    // A change on the host's panel, reported to the editor.
    void set(const std::string& name, const std::string& value) { editor->setPinValue(pinIndex(name), parse(name, value)); }

    void gesture(const std::string& line)
    {
        std::string error;
        ASSERT_TRUE(modhost::runGesture(*editor, line, &error)) << error;
    }

    // The editor's requests with this opcode (and pin, when given) since the last clear.
    std::vector<modhost::EditorRequest> requests(int32_t opcode, int32_t pin_index = -1) const
    {
        std::vector<modhost::EditorRequest> out;
        for (const auto& r : editor->requests())
            if (r.opcode == opcode && (pin_index < 0 || r.index == pin_index)) out.push_back(r);
        return out;
    }

    std::unique_ptr<modhost::PluginLibrary> library;
    modhost::DialogAnswers dialogs;
    std::optional<modhost::DialogRedirect> redirect;
    std::unique_ptr<modhost::ModuleInstance> audio;  // declared first: outlives the editor
    std::unique_ptr<modhost::EditorInstance> editor;
};
