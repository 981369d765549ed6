// Compiled once per plug-in (DPF_INSTANCE_FACTORY names the function), with that
// plug-in's DistrhoPluginInfo.h and DPF namespace.
#include "dpf_instance.h"

#include <algorithm>

#include "src/DistrhoPluginInternal.hpp"

namespace glue_test {
namespace {

using Exporter = DISTRHO_NAMESPACE::PluginExporter;

// Puts one DPF exporter behind the DpfInstance interface, so a test can drive a plug-in without
// seeing DPF's types. The constructor gets its exporter from make(), which hands the rate and
// block size over through DPF's globals, and then sets both on the finished exporter. The list
// methods copy DPF's records into standard types, which callers can keep and compare. The
// remaining methods pass straight through to the exporter, which this object owns.
class ExporterInstance final : public DpfInstance {
public:
    ExporterInstance(double sample_rate, uint32_t block_frames) : m_plugin(make(sample_rate, block_frames))
    {
        m_plugin->setSampleRate(sample_rate);
        m_plugin->setBufferSize(block_frames);
    }

    std::vector<PortInfo> ports(bool input) const override
    {
        std::vector<PortInfo> ports;
        // The counts are macros from this plug-in's DistrhoPluginInfo.h, so they are fixed when
        // this source is compiled.
        const uint32_t count = input ? DISTRHO_PLUGIN_NUM_INPUTS : DISTRHO_PLUGIN_NUM_OUTPUTS;
        for (uint32_t k = 0; k < count; ++k) {
            const auto& port = m_plugin->getAudioPort(input, k);
            ports.push_back({port.name.buffer(), port.symbol.buffer(),
                             (port.hints & DISTRHO_NAMESPACE::kAudioPortIsSidechain) != 0});
        }
        return ports;
    }

    std::vector<ParameterInfo> parameters() const override
    {
        std::vector<ParameterInfo> parameters;
        for (uint32_t k = 0; k < m_plugin->getParameterCount(); ++k) {
            const auto& ranges = m_plugin->getParameterRanges(k);
            const uint32_t hints = m_plugin->getParameterHints(k);
            // The initialisers follow the field order of ParameterInfo. The item list starts empty
            // and stays so for a parameter without enum values, as items.count is then 0.
            ParameterInfo info{m_plugin->getParameterName(k).buffer(),
                               m_plugin->getParameterSymbol(k).buffer(),
                               m_plugin->getParameterUnit(k).buffer(),
                               ranges.min,
                               ranges.max,
                               ranges.def,
                               (hints & DISTRHO_NAMESPACE::kParameterIsInteger) != 0,
                               (hints & DISTRHO_NAMESPACE::kParameterIsAutomatable) != 0,
                               {}};
            const auto& items = m_plugin->getParameterEnumValues(k);
            for (uint32_t n = 0; n < items.count; ++n) info.items.push_back({items.values[n].value, items.values[n].label.buffer()});
            parameters.push_back(info);
        }
        return parameters;
    }

    std::vector<StateInfo> states() const override
    {
        std::vector<StateInfo> states;
        for (uint32_t k = 0; k < m_plugin->getStateCount(); ++k) {
            const uint32_t hints = m_plugin->getStateHints(k);
            // The whole mask is compared, so a state that has only some of its bits does not count
            // as host writable.
            states.push_back({m_plugin->getStateKey(k).buffer(), m_plugin->getStateLabel(k).buffer(),
                              m_plugin->getStateDefaultValue(k).buffer(),
                              (hints & DISTRHO_NAMESPACE::kStateIsHostWritable) == DISTRHO_NAMESPACE::kStateIsHostWritable});
        }
        return states;
    }

    std::vector<std::string> programs() const override
    {
        std::vector<std::string> names;
        for (uint32_t k = 0; k < m_plugin->getProgramCount(); ++k) names.push_back(m_plugin->getProgramName(k).buffer());
        return names;
    }

    void setParameter(uint32_t index, float value) override { m_plugin->setParameterValue(index, value); }
    float parameter(uint32_t index) const override { return m_plugin->getParameterValue(index); }
    void setState(const char* key, const char* value) override { m_plugin->setState(key, value); }
    std::string state(const char* key) const override { return m_plugin->getStateValue(key).buffer(); }
    void loadProgram(uint32_t index) override { m_plugin->loadProgram(index); }
    void activate() override { m_plugin->activate(); }
    void deactivate() override { m_plugin->deactivate(); }
    // The second argument makes DPF tell the plug-in of the new rate; the constructor's call
    // leaves it out.
    void setSampleRate(double sample_rate) override { m_plugin->setSampleRate(sample_rate, true); }

    // Only the array pointers reach DPF, not their lengths, so the caller must give one entry per
    // port and room for all the frames behind each output.
    void run(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t frames) override
    {
        // DPF takes the arrays as writable; it writes neither, and a copy would allocate.
        m_plugin->run(const_cast<const float**>(inputs.data()), const_cast<float**>(outputs.data()), frames);
    }

private:
    // Static because it runs in the initialiser of m_plugin, before the instance is complete.
    static std::unique_ptr<Exporter> make(double sample_rate, uint32_t block_frames)
    {
        // A plug-in reads the rate and block size of its host as it is made.
        DISTRHO_NAMESPACE::d_nextSampleRate = sample_rate;
        DISTRHO_NAMESPACE::d_nextBufferSize = block_frames;
        // The null arguments are the host callbacks, so the plug-in has no host to send requests
        // or state updates to.
        auto plugin = std::make_unique<Exporter>(nullptr, nullptr, nullptr, nullptr);
        // These are globals, so they are cleared once the constructor has read them and each
        // instance sets its own pair.
        DISTRHO_NAMESPACE::d_nextSampleRate = 0.0;
        DISTRHO_NAMESPACE::d_nextBufferSize = 0;
        return plugin;
    }

    std::unique_ptr<Exporter> m_plugin;
};

}  // namespace

// Each build defines another of the factories declared in the header. ExporterInstance sits in an
// unnamed namespace, so its two builds can be linked into one program.
std::unique_ptr<DpfInstance> DPF_INSTANCE_FACTORY(double sample_rate, uint32_t block_frames)
{
    return std::make_unique<ExporterInstance>(sample_rate, block_frames);
}

}  // namespace glue_test
