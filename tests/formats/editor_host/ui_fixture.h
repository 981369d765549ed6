// Velmora's editor in the DAW's editor host, with a DAW side that records what it is
// told, and the same editor painted by `modhost paint` for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/editor_host/editor_host.h"
#include "formats/velmora/pins.h"
#include "formats/velmora/ui/velmora_editor.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"

namespace daw_ui_test {

using adapter::DawRole;

// How the format glue shows Velmora's pins to a DAW: its own table.
inline constexpr const auto& kVelmoraPins = velmora::kDawPins;

// The nodes a node text holds, as x, y pairs: texts of the same nodes in another format
// hold the same numbers.
inline std::vector<float> nodeValues(std::string_view text)
{
    auto nodes = velmora::EnvelopeRecord::initial().node;
    EXPECT_TRUE(velmora::readNodeText(text, nodes)) << text;
    std::vector<float> values;
    for (const velmora::EnvelopeNode& node : nodes) {
        values.push_back(node.x);
        values.push_back(node.y);
    }
    return values;
}

inline std::string keyOf(int pin)
{
    char key[64];
    adapter::symbolOf(velmora::kPinRows[pin].name, key, sizeof key);
    return key;
}

// What the UI would hand the DAW, in order.
class RecordingDaw : public daw_ui::DawSide {
public:
    struct Parameter {
        uint32_t index;
        float value;
    };
    struct State {
        std::string key;
        std::string text;
    };
    struct Browser {
        platform::FileDialogKind kind;
        std::string proposed;
    };

    void parameterEdited(uint32_t index, float value) override { parameters.push_back({index, value}); }
    void stateEdited(const char* key, const char* text) override { states.push_back({key, text}); }
    void redrawRequested() override { ++redraws; }
    bool browseForFile(platform::FileDialogKind kind, std::string_view proposed) override
    {
        browsers.push_back({kind, std::string(proposed)});
        return browser_opens;
    }
    void showMessage(std::string_view text, std::string_view caption) override
    {
        messages.push_back(std::string(caption) + ": " + std::string(text));
    }

    // The texts told for one state key, in order.
    std::vector<std::string> statesOf(const std::string& key) const
    {
        std::vector<std::string> out;
        for (const State& s : states)
            if (s.key == key) out.push_back(s.text);
        return out;
    }
    std::vector<float> parametersOf(uint32_t index) const
    {
        std::vector<float> out;
        for (const Parameter& p : parameters)
            if (p.index == index) out.push_back(p.value);
        return out;
    }
    void clear()
    {
        parameters.clear();
        states.clear();
        browsers.clear();
        messages.clear();
        redraws = 0;
    }

    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Browser> browsers;
    std::vector<std::string> messages;
    int redraws = 0;
    bool browser_opens = true;
};

// A pin setting as a user gives it: a pin name and its value in the text modhost reads.
struct Setting {
    const char* pin;
    std::string value;
};

class EditorUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("daw_ui_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Relative file names resolve in the user's home: here, the test's own folder.
        const char* home = std::getenv("HOME");
        if (home) saved_home = home;
        ::setenv("HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        host.reset();
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void start(float rate = 44100.0f, WindowInfo area = daw_ui::kVelmoraArea)
    {
        host.reset();
        host = std::make_unique<daw_ui::EditorHost>(plugin, daw, area, rate);
        ASSERT_TRUE(host->valid());
    }

    static int parameterOf(int pin) { return adapter::parameterIndexOf(kVelmoraPins, pin); }

    // A change from the DAW's side: a parameter value or a state text.
    void apply(const Setting& setting)
    {
        const int pin = host->findPin(setting.pin);
        ASSERT_GE(pin, 0) << setting.pin;
        if (kVelmoraPins[pin].role == DawRole::State)
            host->setState(keyOf(pin), setting.value);
        else
            host->setParameter(static_cast<uint32_t>(parameterOf(pin)), std::stof(setting.value));
    }

    const std::string& text(int pin) const { return host->pin(pin).text; }

    daw_ui::EditorPlugin plugin = daw_ui::velmoraEditor(kVelmoraPins);
    RecordingDaw daw;
    std::unique_ptr<daw_ui::EditorHost> host;
    std::filesystem::path folder;
    std::optional<std::string> saved_home;
};

}  // namespace daw_ui_test
