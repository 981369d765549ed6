// What every DPF format is told of each plug-in: audio ports, parameters, string state
// and programs, as DPF's exporter reads them from the plug-in class, against the pin
// rows written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dpf_instance.h"
#include "formats/biquad/pins.h"
#include "formats/biquad/presets.h"
#include "formats/velmora/pins.h"
#include "formats/velmora/presets.h"

namespace glue_test {
namespace {

// Compares each plug-in's lists with a hand-written table, then drives instances to check how
// values, state, programs and audio are handled. expectations() gives one entry per plug-in with
// its factory, and the list tests loop over these and make a new instance for each. The preset and
// pin row tests read the plug-in's own tables instead. Parameters and ports are addressed by
// position, so a change in the order of the pins also changes what the value tests touch. No
// instance is shared between tests.
struct Expected {
    const char* plugin;
    // Both factories have this signature, so one loop can make either plug-in.
    std::unique_ptr<DpfInstance> (*make)(double, uint32_t);
    std::vector<PortInfo> inputs;
    std::vector<PortInfo> outputs;
    std::vector<ParameterInfo> parameters;
    std::vector<StateInfo> states;
};

// Gives each label its position as value: {"No", "Yes"} becomes No = 0 and Yes = 1.
std::vector<EnumInfo> counted(std::vector<std::string> labels)
{
    std::vector<EnumInfo> items;
    for (size_t k = 0; k < labels.size(); ++k) items.push_back({static_cast<float>(k), labels[k]});
    return items;
}

// Builds a segment list in which the label is one more than the value: "1" is 0 and "7" is 6. The
// last item depends on its label: "8" carries on with 7, while "None" takes 8 and leaves 7 unused.
std::vector<EnumInfo> stages(const char* last)
{
    std::vector<EnumInfo> items = counted({"1", "2", "3", "4", "5", "6", "7"});
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    items.push_back({static_cast<float>(std::string(last) == "None" ? 8 : 7), last});
    return items;
}

// The name serves as the symbol too, which works because names such as a0 are already valid
// symbols.
ParameterInfo coefficient(const char* name)
{
    return {name, name, "", -10, 10, 0, false, true, {}};
}

// The order of every list counts, since the tests match ports, parameters and states by position.
std::vector<Expected> expectations()
{
    std::vector<Expected> all;
    // Sustain Seg reaches 8 and End Seg only 7, in step with the last items stages() gives them.
    // The colours run to 16777215, which is 0xFFFFFF; a float holds every whole number up to there
    // exactly, so they can be compared for equality.
    all.push_back({"Velmora",
                   makeVelmora,
                   {{"Gate", "gate", false}},
                   {{"Envelope Out", "envelope_out", false}},
                   {
                       {"Sustain Seg", "sustain_seg", "", 0, 8, 8, true, true, stages("None")},
                       {"End Seg", "end_seg", "", 0, 7, 7, true, true, stages("8")},
                       {"Invert", "invert", "", 0, 1, 0, true, true, counted({"No", "Yes"})},
                       {"Amp/Mod", "amp_mod", "", 0, 1, 0, true, true, counted({"Amp", "Mod"})},
                       {"Horiz Zoom", "horiz_zoom", "", 0.01f, 100, 1, false, true, {}},
                       {"Horiz Scroll Offset", "horiz_scroll_offset", "px", 0, 1e6f, 0, false, true, {}},
                       {"Bkgd RGB", "bkgd_rgb", "", 0, 16777215, 0x272727, true, true, {}},
                       {"Text RGB", "text_rgb", "", 0, 16777215, 0xFFFFFF, true, true, {}},
                       {"Line RGB", "line_rgb", "", 0, 16777215, 0xFFD200, true, true, {}},
                       {"Node RGB", "node_rgb", "", 0, 16777215, 0xFFFFFF, true, true, {}},
                   },
                   {
                       {"envparams", "EnvParams", "", true},
                       {"nodes", "nodes", "", true},
                       {"file_name", "File Name", "Envelope001.tr8", true},
                   }});
    // The eight sidechain inputs each appear again as a parameter of the same name and symbol,
    // while Input is a port only and Filter Type, Input Mode and Quality are parameters only. The
    // plug-in has no string state, hence the empty last list.
    all.push_back({"Module",
                   makeModule,
                   {
                       {"Input", "input", false},
                       {"Center Freq", "center_freq", true},
                       {"Bandwidth", "bandwidth", true},
                       {"Gain", "gain", true},
                       {"a0", "a0", true},
                       {"a1", "a1", true},
                       {"a2", "a2", true},
                       {"b1", "b1", true},
                       {"b2", "b2", true},
                   },
                   {{"Output", "output", false}},
                   {
                       {"Center Freq", "center_freq", "Hz", 0, 20000, 1000, false, true, {}},
                       {"Bandwidth", "bandwidth", "octaves", 0, 20, 3, false, true, {}},
                       {"Gain", "gain", "dB", -30, 30, 0, false, true, {}},
                       {"Filter Type", "filter_type", "", 0, 7, 0, true, true,
                        counted({"LP", "HP", "BP", "Notch", "EQ Peak", "Low Shelf", "High Shelf", "Custom"})},
                       coefficient("a0"),
                       coefficient("a1"),
                       coefficient("a2"),
                       coefficient("b1"),
                       coefficient("b2"),
                       {"Input Mode", "input_mode", "", 0, 1, 0, true, true, counted({"Hz/Octave/dB", "SE 0 - 10 volts"})},
                       {"Quality", "quality", "", 0, 1, 0, true, true, counted({"Economy", "Fast Modulation"})},
                   },
                   {}});
    return all;
}

// Compares field by field, so a failure names the field that differs. A wrong count leaves only
// this helper, and the calling test goes on with its other checks.
void expectPorts(const std::vector<PortInfo>& seen, const std::vector<PortInfo>& want)
{
    ASSERT_EQ(seen.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(want[k].name);
        EXPECT_EQ(seen[k].name, want[k].name);
        EXPECT_EQ(seen[k].symbol, want[k].symbol);
        EXPECT_EQ(seen[k].sidechain, want[k].sidechain);
    }
}

TEST(DawPluginLists, PortsParametersAndStatesFollowThePinRows)
{
    for (const Expected& want : expectations()) {
        SCOPED_TRACE(want.plugin);
        const auto plugin = want.make(48000, 256);
        expectPorts(plugin->ports(true), want.inputs);
        expectPorts(plugin->ports(false), want.outputs);

        const std::vector<ParameterInfo> parameters = plugin->parameters();
        // Must stop the test here, because the loop indexes the expected list by the plug-in's own
        // count.
        ASSERT_EQ(parameters.size(), want.parameters.size());
        for (size_t k = 0; k < parameters.size(); ++k) {
            const ParameterInfo& seen = parameters[k];
            const ParameterInfo& expected = want.parameters[k];
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(seen.name, expected.name);
            EXPECT_EQ(seen.symbol, expected.symbol);
            EXPECT_EQ(seen.unit, expected.unit);
            EXPECT_EQ(seen.minimum, expected.minimum);
            EXPECT_EQ(seen.maximum, expected.maximum);
            EXPECT_EQ(seen.default_value, expected.default_value);
            EXPECT_EQ(seen.integer, expected.integer);
            // Held against true and not against the table, so a parameter that is not automatable
            // fails whatever its row says.
            EXPECT_TRUE(seen.automatable);
            EXPECT_EQ(seen.items, expected.items);
            // A new instance answers each parameter's default.
            EXPECT_EQ(plugin->parameter(static_cast<uint32_t>(k)), expected.default_value);
        }
        EXPECT_EQ(plugin->states(), want.states);
    }
}

// Every symbol a format sees is unique within the plug-in and a valid LV2 symbol.
TEST(DawPluginLists, SymbolsAreUniqueAndWellFormed)
{
    for (const Expected& want : expectations()) {
        SCOPED_TRACE(want.plugin);
        const auto plugin = want.make(48000, 256);
        std::vector<std::string> symbols;
        for (const PortInfo& port : plugin->ports(true)) symbols.push_back(port.symbol);
        for (const PortInfo& port : plugin->ports(false)) symbols.push_back(port.symbol);
        for (const ParameterInfo& parameter : plugin->parameters()) symbols.push_back(parameter.symbol);
        std::vector<std::string> parameter_symbols;
        for (const ParameterInfo& parameter : plugin->parameters()) parameter_symbols.push_back(parameter.symbol);
        // Sorting puts equal symbols side by side, where adjacent_find meets them. Parameters are
        // checked among themselves because a modulated input shares its symbol with its parameter,
        // as center_freq does.
        std::sort(parameter_symbols.begin(), parameter_symbols.end());
        EXPECT_EQ(std::adjacent_find(parameter_symbols.begin(), parameter_symbols.end()), parameter_symbols.end());
        for (const std::string& symbol : symbols) {
            // An empty symbol would slip through the checks below: symbol[0] would be the
            // terminator, which is no digit, and the loop would have nothing to look at.
            ASSERT_FALSE(symbol.empty());
            // The cast is needed because the character tests are undefined for a negative char.
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(symbol[0]))) << symbol;
            for (char c : symbol) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << symbol;
        }
    }
}

// The programs are the factory presets, by name and in order.
TEST(DawPluginLists, ProgramsAreTheFactoryPresets)
{
    std::vector<std::string> velmora, filter;
    for (const adapter::DawPreset& preset : velmora::kPresets) velmora.push_back(preset.name);
    for (const adapter::DawPreset& preset : biquad::kPresets) filter.push_back(preset.name);
    EXPECT_EQ(makeVelmora(48000, 256)->programs(), velmora);
    EXPECT_EQ(makeModule(48000, 256)->programs(), filter);
    // Two empty lists would also compare equal, so the comparisons above need these to mean
    // anything.
    EXPECT_FALSE(velmora.empty());
    EXPECT_FALSE(filter.empty());
}

// The filter's ranges for its modulated inputs are the ones its rows list ("max,min,...")
// and its defaults the rows' defaults: the table cannot drift from the rows.
TEST(DawPluginLists, FilterRangesAreItsRowsOwn)
{
    for (int pin = 0; pin < biquad::kPinCount; ++pin) {
        const se::PinRow& row = biquad::kPinRows[pin];
        const adapter::DawPin& daw = biquad::kDawPins[pin];
        SCOPED_TRACE(row.name);
        if (daw.role == adapter::DawRole::Parameter || daw.role == adapter::DawRole::ModulatedInput) {
            // A null default would be turned into a std::string for std::stof, which is undefined,
            // so the test stops first.
            ASSERT_NE(row.default_value, nullptr);
            EXPECT_EQ(daw.default_value, std::stof(row.default_value));
        }
        // A modulated input whose row has no list is checked for its default only.
        if (daw.role == adapter::DawRole::ModulatedInput && row.list) {
            const std::string list = row.list;
            const size_t comma = list.find(',');
            // std::stof reads up to the first character that cannot belong to the number. From
            // "10,-10,5" the part before the comma gives the maximum 10, and "-10,5" gives the
            // minimum -10.
            EXPECT_EQ(daw.maximum, std::stof(list.substr(0, comma)));
            EXPECT_EQ(daw.minimum, std::stof(list.substr(comma + 1)));
        }
    }
}

// One value sent to a new Velmora and the value it must then answer.
struct FitCase {
    const char* what;
    uint32_t parameter;  // Velmora's: 1 End Seg, 4 Horiz Zoom
    float given;
    float kept;
};

// A value a host sends is made one the pin can hold before the module sees it.
TEST(DawPluginValues, HostValuesAreFittedToTheirPins)
{
    // End Seg is an enum from 0 to 7, so 12 and -3 go to the ends and 2.6 rounds to 3. Something
    // that is not a number becomes the default, 7. Horiz Zoom is a plain float up to 100, so
    // infinity ends there and 2.5 stays as it is.
    const FitCase cases[] = {
        {"above the range", 1, 12.0f, 7.0f},
        {"below the range", 1, -3.0f, 0.0f},
        {"between two stages", 1, 2.6f, 3.0f},
        {"not a number", 1, std::numeric_limits<float>::quiet_NaN(), 7.0f},
        {"infinite", 4, std::numeric_limits<float>::infinity(), 100.0f},
        {"a fraction of a float pin", 4, 2.5f, 2.5f},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case, so no value is left over from the one before.
        const auto plugin = makeVelmora(48000, 256);
        plugin->setParameter(c.parameter, c.given);
        EXPECT_EQ(plugin->parameter(c.parameter), c.kept);
    }
}

TEST(DawPluginValues, StateKeysAndTextsOutsideThePinsChangeNothing)
{
    const auto plugin = makeVelmora(48000, 256);
    // Differs from the default name, so the last check can tell a kept text from one reset to the
    // default.
    plugin->setState("file_name", "Pluck.tr8");
    plugin->setState("no_such_key", "x");
    EXPECT_EQ(plugin->state("no_such_key"), "");
    // A text longer than the pin holds is refused, and the last one kept.
    plugin->setState("file_name", std::string(20000, 'a').c_str());
    EXPECT_EQ(plugin->state("file_name"), "Pluck.tr8");
}

// Moves parameters and a string state off their defaults and expects program 0 to bring both kinds
// back. Horiz Zoom, for one, goes from 1 to 100 and must return to 1.
TEST(DawPluginValues, TheDefaultProgramRestoresEveryDefault)
{
    const auto plugin = makeVelmora(48000, 256);
    const std::vector<ParameterInfo> parameters = plugin->parameters();
    for (uint32_t k = 0; k < parameters.size(); ++k) plugin->setParameter(k, parameters[k].maximum);
    plugin->setState("file_name", "Pad.tr8");
    // Program 0 has to be the preset that holds the defaults, so it must stay first in the
    // plug-in's list.
    plugin->loadProgram(0);
    for (uint32_t k = 0; k < parameters.size(); ++k) EXPECT_EQ(plugin->parameter(k), parameters[k].default_value) << parameters[k].name;
    EXPECT_EQ(plugin->state("file_name"), "Envelope001.tr8");
}

// The filter's coefficient inputs in Custom: a DAW's a0 is the coefficient (a tenth of it
// on the port, as the filter reads a sample as a tenth of its value), added to what the
// port carries: a0 = 0.5 halves the input, and 0.025 more on the port makes 0.75.
TEST(DawPluginValues, AModulatedInputAddsItsParameterToItsPort)
{
    constexpr uint32_t kFrames = 64;
    struct Case {
        float port;  // the constant on a0's audio port
        float gain;  // what a0 then is
    };
    // In the second case the parameter's 0.5 counts as 0.05 on the port; with the 0.025 there it
    // makes 0.075, which the filter reads as 0.75.
    for (const Case c : {Case{0.0f, 0.5f}, Case{0.025f, 0.75f}}) {
        SCOPED_TRACE(c.gain);
        const auto plugin = makeModule(44100, kFrames);
        // The numbers are positions in the parameter list: 3 is Filter Type, whose item 7 is
        // Custom, and 4 is a0. The other coefficients keep their default of 0, so the output is a0
        // times the input with nothing carried over from earlier samples.
        plugin->setParameter(3, 7);     // Filter Type: Custom
        plugin->setParameter(4, 0.5f);  // a0
        plugin->activate();
        std::vector<float> input(kFrames), a0(kFrames, c.port), output(kFrames);
        // A repeating ramp from -0.375 to 0.375 in steps of 0.125, all exact in a float, so the
        // input adds no rounding of its own.
        for (uint32_t k = 0; k < kFrames; ++k) input[k] = static_cast<float>(k % 7) * 0.125f - 0.375f;
        // One entry for each of the nine input ports. Those left null are silent, so their
        // parameters act alone; a0's port is number 4, after Input, Center Freq, Bandwidth and
        // Gain.
        std::vector<const float*> inputs(9, nullptr);
        inputs[0] = input.data();
        inputs[4] = a0.data();
        // Every block writes to the same output, so the check below sees the third one.
        for (int block = 0; block < 3; ++block) plugin->run(inputs, {output.data()}, kFrames);
        // Within a few steps of single precision: a tenth of 0.5 is not a float.
        for (uint32_t k = 0; k < kFrames; ++k) ASSERT_NEAR(output[k], c.gain * input[k], 1e-6f) << "frame " << k;
        plugin->deactivate();
    }
}

}  // namespace
}  // namespace glue_test
