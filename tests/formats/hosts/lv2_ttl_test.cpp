// Each generated LV2 bundle read back with lilv, as a host reads it, against the tables
// the plug-in is built from: audio ports first in declared order, then one control port
// per parameter in declared order, symbols, names, ranges, defaults inside them, the
// integer and enumeration properties, scale points equal to the enum's items, a string
// property per text pin, and every factory preset with its values.
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ttl_tables.h"

namespace {

using adapter::DawRole;

// The strings ending in '#' are prefixes to which a class or property name is appended; the rest
// are complete URIs.
constexpr char kLv2[] = "http://lv2plug.in/ns/lv2core#";
constexpr char kAtom[] = "http://lv2plug.in/ns/ext/atom#";
constexpr char kPatchWritable[] = "http://lv2plug.in/ns/ext/patch#writable";
constexpr char kPatchMessage[] = "http://lv2plug.in/ns/ext/patch#Message";
constexpr char kRdfsRange[] = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr char kRdfsLabel[] = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr char kPreset[] = "http://lv2plug.in/ns/ext/presets#Preset";
constexpr char kPresetValue[] = "http://lv2plug.in/ns/ext/presets#value";
constexpr char kState[] = "http://lv2plug.in/ns/ext/state#state";

std::string symbolOf(const char* name)
{
    char symbol[128];
    adapter::symbolOf(name, symbol, sizeof symbol);
    return symbol;
}

// Drops spaces at both ends only; those inside a name are kept. The port names in the bundle are
// expected in this trimmed form.
std::string displayName(std::string name)
{
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// An enum's items as (label, value): "label=value" or a plain label counting from 0.
std::set<std::pair<std::string, float>> itemsOf(const char* list)
{
    std::set<std::pair<std::string, float>> items;
    std::string rest = list ? list : "";
    // The place advances for each item, with or without a value of its own: "A,B=5,C" gives A 0, B
    // 5 and C 2, not 6. A comma at the very end adds no item.
    for (int place = 0; !rest.empty(); ++place) {
        const size_t comma = rest.find(',');
        std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        // Splits at the last '=', so a label may contain one itself. std::stof() throws if no
        // number follows, which fails the test.
        const size_t equals = item.rfind('=');
        if (equals == std::string::npos) items.emplace(item, static_cast<float>(place));
        else items.emplace(item.substr(0, equals), std::stof(item.substr(equals + 1)));
    }
    return items;
}

// Owns a lilv world holding one bundle, plus the URI nodes made for queries. Pass it by reference:
// the destructor frees the world, and the plug-in and port pointers it gives out die with it.
class Bundle {
public:
    explicit Bundle(const hosts::PluginTables& tables) : m_tables(tables), m_world(lilv_world_new())
    {
        // The closing slash matters, because lilv takes a bundle's URI to be that of a folder.
        // Only this bundle is loaded, so plug-ins installed on the machine cannot stand in for it.
        const std::string path = std::string(BUNDLES_DIR) + "/" + tables.bundle + "/";
        LilvNode* bundle = lilv_new_file_uri(m_world, nullptr, path.c_str());
        lilv_world_load_bundle(m_world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = uriNode(tables.uri);
        // Null when the bundle does not declare the URI. The world owns the result, so it is not
        // freed here.
        m_plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), uri);
        lilv_node_free(uri);
    }
    ~Bundle()
    {
        // The nodes were made from the world, so they go before it.
        for (LilvNode* node : m_nodes) lilv_node_free(node);
        lilv_world_free(m_world);
    }

    const LilvPlugin* plugin() const { return m_plugin; }
    LilvWorld* world() const { return m_world; }

    // A URI node kept until the bundle goes.
    const LilvNode* uri(const std::string& text)
    {
        // Adds a node on each call, even for a text asked before. The returned pointer survives
        // growth of the vector, which holds only pointers.
        m_nodes.push_back(uriNode(text));
        return m_nodes.back();
    }
    bool is(const LilvPort* port, const char* kind) { return lilv_port_is_a(m_plugin, port, uri(std::string(kLv2) + kind)); }
    bool isAtom(const LilvPort* port) { return lilv_port_is_a(m_plugin, port, uri(std::string(kAtom) + "AtomPort")); }
    bool has(const LilvPort* port, const char* property)
    {
        return lilv_port_has_property(m_plugin, port, uri(std::string(kLv2) + property));
    }

    // The one object of (subject, predicate) as text, or "" for none.
    std::string objectText(const LilvNode* subject, const std::string& predicate)
    {
        // lilv_world_get() returns a new node that the caller frees, and null is fine for
        // lilv_node_free(). The text is copied out before that.
        LilvNode* value = lilv_world_get(m_world, subject, uri(predicate), nullptr);
        std::string text = value ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        return text;
    }

private:
    // The caller owns the result: the constructor frees its own, and uri() hands it to m_nodes.
    LilvNode* uriNode(const std::string& text) { return lilv_new_uri(m_world, text.c_str()); }

    hosts::PluginTables m_tables;
    LilvWorld* m_world;
    const LilvPlugin* m_plugin = nullptr;
    std::vector<LilvNode*> m_nodes;
};

// The symbol node belongs to the port and is not freed, unlike the name node in portName().
std::string portSymbol(const LilvPlugin* plugin, const LilvPort* port)
{
    return lilv_node_as_string(lilv_port_get_symbol(plugin, port));
}

std::string portName(const LilvPlugin* plugin, const LilvPort* port)
{
    LilvNode* name = lilv_port_get_name(plugin, port);
    std::string text = name ? lilv_node_as_string(name) : "";
    lilv_node_free(name);
    return text;
}

// Works out from the pin roles which ports there should be, sorts the bundle's real ports by kind,
// then compares the two lists place by place. Pins in the order AudioIn, Parameter,
// ModulatedInput, AudioOut give audio inputs 0 and 2, audio output 3 and controls 1 and 2, so the
// bundle should hold three audio ports followed by two control ports.
void checkPorts(Bundle& bundle, const hosts::PluginTables& t)
{
    const LilvPlugin* plugin = bundle.plugin();
    std::vector<int> audio_in, audio_out, control;
    for (int n = 0; n < t.pin_count; ++n) {
        const DawRole role = t.pins[n].role;
        if (role == DawRole::AudioIn || role == DawRole::ModulatedInput) audio_in.push_back(n);
        if (role == DawRole::AudioOut) audio_out.push_back(n);
    }
    // Parameters in declared order; a modulated input is both a port and a parameter.
    for (int n = 0; n < t.pin_count; ++n) {
        const DawRole role = t.pins[n].role;
        if (role == DawRole::Parameter || role == DawRole::ModulatedInput) control.push_back(n);
    }

    const uint32_t port_count = lilv_plugin_get_num_ports(plugin);
    std::vector<const LilvPort*> audio_ports, control_ports;
    for (uint32_t index = 0; index < port_count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        ASSERT_NE(port, nullptr);
        EXPECT_FALSE(bundle.is(port, "CVPort")) << "port " << index << ": hosts refuse CV ports";
        // While audio ports come first, the index equals the number collected so far. One other
        // port ahead of them makes the two differ for each audio port that follows.
        if (bundle.is(port, "AudioPort")) {
            // Audio ports come first, inputs then outputs.
            EXPECT_EQ(index, audio_ports.size()) << "audio port " << index << " after other ports";
            audio_ports.push_back(port);
        } else if (bundle.is(port, "ControlPort")) {
            EXPECT_TRUE(bundle.is(port, "InputPort")) << "control port " << index << " is an output";
            control_ports.push_back(port);
        } else {
            // Atom ports are allowed but go into neither list, so they do not disturb the counts
            // compared below.
            EXPECT_TRUE(bundle.isAtom(port)) << "port " << index << " of an unknown kind";
        }
    }

    // Fatal because the loop indexes both lists by k and would run past the shorter one.
    ASSERT_EQ(audio_ports.size(), audio_in.size() + audio_out.size());
    for (size_t k = 0; k < audio_ports.size(); ++k) {
        const bool input = k < audio_in.size();
        // Outputs continue after the inputs: with two inputs, k = 2 is the first output,
        // audio_out[0].
        const int pin = input ? audio_in[k] : audio_out[k - audio_in.size()];
        const LilvPort* port = audio_ports[k];
        SCOPED_TRACE(t.rows[pin].name);
        EXPECT_TRUE(bundle.is(port, input ? "InputPort" : "OutputPort"));
        // A modulated input appears as an audio port and as a control port, and LV2 symbols must
        // be unique within a plug-in, so the audio side carries the "lv2_" prefix.
        EXPECT_EQ(portSymbol(plugin, port), "lv2_" + symbolOf(t.rows[pin].name));
        EXPECT_EQ(portName(plugin, port), displayName(t.rows[pin].name));
    }

    ASSERT_EQ(control_ports.size(), control.size());
    for (size_t k = 0; k < control_ports.size(); ++k) {
        const int pin = control[k];
        const se::PinRow& row = t.rows[pin];
        const adapter::DawPin& daw = t.pins[pin];
        const LilvPort* port = control_ports[k];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(portSymbol(plugin, port), symbolOf(row.name));
        EXPECT_EQ(portName(plugin, port), displayName(row.name));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // Each node returned is a new one that the caller frees, which happens once the numbers
        // are read.
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max) << "no range";
        const float minimum = lilv_node_as_float(min), maximum = lilv_node_as_float(max);
        const float default_value = lilv_node_as_float(def);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        EXPECT_FLOAT_EQ(minimum, daw.minimum);
        EXPECT_FLOAT_EQ(maximum, daw.maximum);
        EXPECT_FLOAT_EQ(default_value, daw.default_value);
        EXPECT_LE(minimum, default_value);
        EXPECT_LE(default_value, maximum);

        const bool is_enum = row.data_type == PinEnum;
        // An enum must be marked integer even where the pin's own integer flag is not set.
        EXPECT_EQ(bundle.has(port, "integer"), daw.integer || is_enum);
        EXPECT_EQ(bundle.has(port, "enumeration"), is_enum);
        std::set<std::pair<std::string, float>> points;
        LilvScalePoints* scale = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH (scale_points, i, scale) {
            // The points belong to the collection, so label and value are copied before it is
            // freed. Held in a set, they compare without regard to order.
            const LilvScalePoint* point = lilv_scale_points_get(scale, i);
            points.emplace(lilv_node_as_string(lilv_scale_point_get_label(point)),
                           lilv_node_as_float(lilv_scale_point_get_value(point)));
        }
        lilv_scale_points_free(scale);
        // Labels given for the DAW take precedence over the pin's own list. For a pin that is not
        // an enum the list is null and the expected set empty, so a stray scale point fails the
        // comparison.
        const char* list = is_enum ? (daw.labels ? daw.labels : row.list) : nullptr;
        EXPECT_EQ(points, itemsOf(list));
        for (const auto& [label, value] : points) {
            EXPECT_FALSE(label.empty());
            EXPECT_TRUE(value >= minimum && value <= maximum) << label << " outside the range";
        }
    }
}

// Compares the writable properties the bundle declares with the pins in the State role, then
// checks the type and label of each, and last that messages can reach them.
void checkStringState(Bundle& bundle, const hosts::PluginTables& t)
{
    std::set<std::string> writable;
    LilvNodes* nodes = lilv_plugin_get_value(bundle.plugin(), bundle.uri(kPatchWritable));
    LILV_FOREACH (nodes, i, nodes) writable.insert(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
    lilv_nodes_free(nodes);

    std::set<std::string> expected;
    for (int n = 0; n < t.pin_count; ++n) {
        if (t.pins[n].role != DawRole::State) continue;
        const std::string property = std::string(t.uri) + "#" + symbolOf(t.rows[n].name);
        expected.insert(property);
        SCOPED_TRACE(property);
        // The property itself is the subject here: its range and label are stated about it, not
        // about the plug-in.
        const LilvNode* subject = bundle.uri(property);
        EXPECT_EQ(bundle.objectText(subject, kRdfsRange), std::string(kAtom) + "String");
        EXPECT_EQ(bundle.objectText(subject, kRdfsLabel), t.rows[n].name);
    }
    // Equality of the sets catches both a text pin without a property and a property without a
    // pin.
    EXPECT_EQ(writable, expected);
    if (expected.empty()) return;
    // The properties travel as patch messages: an atom input port must take them.
    bool takes_patch = false;
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(bundle.plugin()); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(bundle.plugin(), index);
        // One suitable port is enough, so the results are gathered with "or" over all the ports.
        takes_patch |= bundle.isAtom(port) && bundle.is(port, "InputPort") &&
                       lilv_port_supports_event(bundle.plugin(), port, bundle.uri(kPatchMessage));
    }
    EXPECT_TRUE(takes_patch);
}

// Finds the presets by label, not by order, and checks the values that the table lists for each
// one. Port values or state texts beyond the table's are not reported.
void checkPresets(Bundle& bundle, const hosts::PluginTables& t)
{
    std::map<std::string, const LilvNode*> by_label;
    LilvNodes* presets = lilv_plugin_get_related(bundle.plugin(), bundle.uri(kPreset));
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // A bundle's manifest usually only announces its presets. Loading the resource brings in
        // the label and values that the queries below depend on.
        lilv_world_load_resource(bundle.world(), preset);
        // The map borrows nodes from the presets collection, which is therefore freed only at the
        // end. Two presets with one label would share an entry, and the count check below would
        // show it.
        by_label[bundle.objectText(preset, kRdfsLabel)] = preset;
    }
    EXPECT_EQ(by_label.size(), static_cast<size_t>(t.preset_count));
    for (int p = 0; p < t.preset_count; ++p) {
        const adapter::DawPreset& expected = t.presets[p];
        SCOPED_TRACE(expected.name);
        const auto found = by_label.find(expected.name);
        ASSERT_NE(found, by_label.end()) << "no preset";
        const LilvNode* preset = found->second;

        // Port values by symbol, state values by property.
        std::map<std::string, float> port_values;
        // Each object found is a node of its own with a symbol and a value, so both are looked up
        // with that node as subject.
        LilvNodes* ports = lilv_world_find_nodes(bundle.world(), preset, bundle.uri(std::string(kLv2) + "port"), nullptr);
        LILV_FOREACH (nodes, i, ports) {
            const LilvNode* entry = lilv_nodes_get(ports, i);
            const std::string symbol = bundle.objectText(entry, std::string(kLv2) + "symbol");
            LilvNode* value = lilv_world_get(bundle.world(), entry, bundle.uri(kPresetValue), nullptr);
            // A port entry without a value is left out of the map, so a parameter that needs it
            // fails as "no port value".
            if (value) port_values[symbol] = lilv_node_as_float(value);
            lilv_node_free(value);
        }
        lilv_nodes_free(ports);
        // May be null for a preset that sets only numbers. It becomes an error only when a text
        // value is expected.
        LilvNode* state = lilv_world_get(bundle.world(), preset, bundle.uri(kState), nullptr);

        for (int v = 0; v < expected.count; ++v) {
            const adapter::PresetValue& value = expected.values[v];
            const se::PinRow& row = t.rows[value.pin];
            SCOPED_TRACE(row.name);
            if (t.pins[value.pin].role == DawRole::State) {
                ASSERT_NE(state, nullptr) << "a text value but no state";
                // Under the property the plug-in declares, which its state restore reads.
                const std::string other = bundle.objectText(state, "urn:distrho:" + symbolOf(row.name));
                // A null text in the table is compared as empty. The text found under the other
                // key serves only to explain a failure.
                EXPECT_EQ(bundle.objectText(state, std::string(t.uri) + "#" + symbolOf(row.name)),
                          value.text ? value.text : "")
                    << (other.empty() ? "" : "(the text is under the undeclared urn:distrho:" + symbolOf(row.name) + ")");
            } else {
                // Each value whose pin is not in the State role is looked up as a control port, by
                // the unprefixed symbol that checkPorts() expects there.
                const auto port = port_values.find(symbolOf(row.name));
                ASSERT_NE(port, port_values.end()) << "no port value";
                EXPECT_FLOAT_EQ(port->second, value.number);
            }
        }
        lilv_node_free(state);
    }
    lilv_nodes_free(presets);
}

// The parameter is a function pointer, so the tables are built inside the test that uses them and
// not while tests are being registered.
class Lv2Ttl : public testing::TestWithParam<hosts::PluginTables (*)()> {};

TEST_P(Lv2Ttl, BundleSaysWhatThePinTablesSay)
{
    const hosts::PluginTables tables = GetParam()();
    Bundle bundle(tables);
    // The helpers below all use the plug-in pointer, so a null one has to end the test here.
    ASSERT_NE(bundle.plugin(), nullptr) << tables.uri << " not in " << tables.bundle;
    {
        // A fatal assertion inside a helper returns from that helper alone, so the later checks
        // still run. The braces end each trace before the next begins.
        SCOPED_TRACE("ports");
        checkPorts(bundle, tables);
    }
    {
        SCOPED_TRACE("string state");
        checkStringState(bundle, tables);
    }
    {
        SCOPED_TRACE("presets");
        checkPresets(bundle, tables);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, Lv2Ttl, testing::Values(&hosts::velmoraTables, &hosts::moduleTables));

}  // namespace
