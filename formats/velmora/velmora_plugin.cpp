// Velmora in a DAW. "nodes" is the truth there: "EnvParams" is always the parameter text
// of the nodes and the end stage at the host's own rate, so a patch saved at one rate
// sounds the same restored at another, with or without the editor open.
//
// Two producers write "EnvParams" in a DAW, and this file's wins: the editor in the DAW's
// UI sends its own text at every edit (GuiModule::regenerateParameters, at the rate it was
// told), which reaches this plug-in as a state change; textChanged() replaces it at once
// with the text made here from the nodes, the end stage and the host's rate. The editor's
// text is what the modular host plays; in a DAW it is only ever overwritten.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "formats/dpf/daw_plugin.h"
#include "formats/velmora/pins.h"
#include "formats/velmora/presets.h"
#include "velmora/description.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"
#include "velmora/envelope_module.h"

namespace velmora {
namespace {

int32_t SE_CALL describe(int32_t index, ModuleProperties* properties)
{
    return se::describeModule(kDescription, index, properties);
}

// The audio module alone: a DAW's processing binary holds no editor.
void* SE_CALL makeAudioModule(int32_t index, int32_t type, HostCallback callback, void* host_handle)
{
    if (index != 0 || type != MakeAudioModule) return nullptr;
    return se::makeAudioModuleOf<Module>(callback, host_handle);
}

struct Traits {
    static constexpr const auto& kRows = kPinRows;
    static constexpr const auto& kPins = kDawPins;
    static constexpr const auto& kPresets = velmora::kPresets;
    static adapter::PluginExports exports() { return {describe, makeAudioModule, nullptr}; }
};

int endStageOf(float value)
{
    if (!std::isfinite(value)) return kStages - 1;
    return std::clamp(static_cast<int>(std::lround(value)), 0, kStages - 1);
}

}  // namespace
}  // namespace velmora

START_NAMESPACE_DISTRHO

class VelmoraPlugin : public DawPlugin<velmora::Traits> {
public:
    VelmoraPlugin()
    {
        readNodes();
        writeParams();
        selectParams();
    }

protected:
    void textChanged(int pin) override
    {
        if (pin == velmora::kPinNodes && readNodes()) writeParams();
        // A text the host writes into "EnvParams" is replaced by the nodes' own.
        if (pin == velmora::kPinNodes || pin == velmora::kPinEnvParams) selectParams();
    }

    void rateChanged() override
    {
        writeParams();
        selectParams();
    }

    // [processing, lock held] m_params is written only under the same lock.
    void valueDelivered(int pin, float value) noexcept override
    {
        if (pin == velmora::kPinEndSeg) host().setText(velmora::kPinEnvParams, m_params[velmora::endStageOf(value)]);
    }

private:
    // Takes the nodes from "nodes" as the editor does: a text that does not end after a
    // group leaves the envelope as it was.
    bool readNodes()
    {
        auto nodes = velmora::EnvelopeRecord::initial().node;
        if (!velmora::readNodeText(currentText(velmora::kPinNodes), nodes)) return false;
        m_nodes = nodes;
        return true;
    }

    // The parameter text of every end stage at the present rate, so that an end stage
    // changed while processing takes its text without allocating.
    void writeParams()
    {
        const double rate = getSampleRate();
        const float sample_rate = rate > 0.0 ? static_cast<float>(rate) : 44100.0f;
        for (int stage = 0; stage < velmora::kStages; ++stage)
            m_params[stage] = velmora::writeParamsText(m_nodes, stage, sample_rate);
    }

    void selectParams()
    {
        const int stage = velmora::endStageOf(parameterValue(velmora::kPinEndSeg));
        post(velmora::kPinEnvParams, m_params[stage]);
    }

    std::array<velmora::EnvelopeNode, velmora::kNodes> m_nodes = velmora::EnvelopeRecord::initial().node;
    std::array<std::string, velmora::kStages> m_params;
};

Plugin* createPlugin()
{
    try {
        return new VelmoraPlugin();
    } catch (...) {
        return nullptr;
    }
}

END_NAMESPACE_DISTRHO
