// One DPF plug-in over any module of this interface: the module is driven by
// adapter::ModuleHost, and what the DAW sees (audio ports, parameters, string state,
// programs) is read from the plug-in's pin rows and its DawPin table.
//
// A plug-in gives a traits struct:
//
//     struct Traits {
//         static constexpr const auto& kRows = ...;     // se::PinRow[N], the plug-in's pins
//         static constexpr const auto& kPins = ...;     // adapter::DawPin[N], how a DAW sees them
//         static constexpr const auto& kPresets = ...;  // adapter::DawPreset[M], the programs
//         static adapter::PluginExports exports();      // the module's entries, linked in
//     };
//
// Threads: parameters may arrive on any thread and are handed to the module at the start
// of the next run(). Texts (state, programs) are posted under a mutex into a mailbox that
// run() empties into the module when it can take the mutex without waiting; a block that
// finds it taken plays on with the values it has and takes the news at the next block.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "DistrhoPlugin.hpp"
#include "formats/adapter/daw_pins.h"
#include "formats/adapter/module_host.h"
#include "formats/dpf/daw_ports.h"

#ifndef DAW_PLUGIN_LABEL
#error "DistrhoPluginInfo.h must define DAW_PLUGIN_LABEL, DAW_PLUGIN_MAKER, DAW_PLUGIN_LICENSE, DAW_PLUGIN_VERSION and DAW_PLUGIN_UNIQUE_ID"
#endif

START_NAMESPACE_DISTRHO

template <class Traits>
class DawPlugin : public Plugin {
public:
    static constexpr int kPinCount = static_cast<int>(std::size(Traits::kPins));
    static constexpr int kParameterCount = adapter::parameterCount(Traits::kPins);
    static constexpr int kStateCount = adapter::countRole(Traits::kPins, adapter::DawRole::State);
    static constexpr int kProgramCount = static_cast<int>(std::size(Traits::kPresets));
    static_assert(std::size(Traits::kRows) == std::size(Traits::kPins));
    static_assert(adapter::tableFits(Traits::kRows, Traits::kPins));
    static_assert(kPinCount <= adapter::ModuleHost::kMostPins);
    // DistrhoPluginInfo.h states the port counts as literals for DPF; they must be the table's.
    static_assert(adapter::audioInputCount(Traits::kPins) == DISTRHO_PLUGIN_NUM_INPUTS);
    static_assert(adapter::countRole(Traits::kPins, adapter::DawRole::AudioOut) == DISTRHO_PLUGIN_NUM_OUTPUTS);

    DawPlugin()
        : Plugin(kParameterCount, kProgramCount, kStateCount), m_host(Traits::exports())
    {
        for (int index = 0; index < kParameterCount; ++index) {
            const int pin = adapter::pinOfParameter(Traits::kPins, index);
            m_values[index].store(Traits::kPins[pin].default_value);
            m_pending[index].store(true);
        }
        for (int index = 0; index < kStateCount; ++index) {
            const int pin = adapter::pinOfState(Traits::kPins, index);
            m_host.setText(pin, defaultText(pin));
        }
        for (int pin = 0; pin < kPinCount; ++pin) {
            if (Traits::kPins[pin].streams) m_host.setAlwaysStreaming(pin);
        }
    }

protected:
    // Hooks for a plug-in whose texts follow from others. [set-up, lock held]
    virtual void textChanged(int /*pin*/) {}
    // [set-up, lock held] The host's sample rate is getSampleRate() from now on.
    virtual void rateChanged() {}
    // [processing, lock held] A parameter value has been handed to the module; no
    // allocation here.
    virtual void valueDelivered(int /*pin*/, float /*value*/) noexcept {}

    adapter::ModuleHost& host() noexcept { return m_host; }
    // [set-up, lock held] A text for a pin, handed to the module at the next run() or
    // activation; false, changing nothing, for a text the pin cannot hold.
    bool post(int pin, std::string_view text)
    {
        if (pin < 0 || pin >= kPinCount || text.size() >= adapter::ModuleHost::kTextCapacity) return false;
        m_mail[pin].assign(text.data(), text.size());
        m_mailed[pin] = true;
        m_mailWaiting = true;
        return true;
    }
    // [set-up, lock held] The newest text of a pin: posted, or the module's.
    std::string_view currentText(int pin) const
    {
        return pin >= 0 && pin < kPinCount && m_mailed[pin] ? std::string_view(m_mail[pin]) : m_host.text(pin);
    }
    // The value the DAW last set on a parameter pin.
    float parameterValue(int pin) const noexcept
    {
        const int index = adapter::parameterIndexOf(Traits::kPins, pin);
        return index < 0 ? 0.0f : m_values[index].load();
    }

    const char* getLabel() const override { return DAW_PLUGIN_LABEL; }
    const char* getMaker() const override { return DAW_PLUGIN_MAKER; }
    const char* getLicense() const override { return DAW_PLUGIN_LICENSE; }
    uint32_t getVersion() const override { return DAW_PLUGIN_VERSION; }
    int64_t getUniqueId() const override { return DAW_PLUGIN_UNIQUE_ID; }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override
    {
        const int pin = audioPin(input, static_cast<int>(index));
        if (pin < 0) return;
        port.name = daw::displayName(Traits::kRows[pin].name).c_str();
        port.symbol = daw::symbolOf(Traits::kRows[pin].name).data();
        // A DAW's mono track feeds the first input; the others are side inputs.
        port.hints = input && index > 0 ? kAudioPortIsSidechain : 0;
    }

    void initParameter(uint32_t index, Parameter& parameter) override
    {
        const int pin = adapter::pinOfParameter(Traits::kPins, static_cast<int>(index));
        if (pin < 0) return;
        const se::PinRow& row = Traits::kRows[pin];
        const adapter::DawPin& daw_pin = Traits::kPins[pin];
        parameter.hints = kParameterIsAutomatable;
        if (daw_pin.integer || row.data_type == PinEnum || row.data_type == PinInt) parameter.hints |= kParameterIsInteger;
        parameter.name = daw::displayName(row.name).c_str();
        parameter.symbol = daw::symbolOf(row.name).data();
        parameter.unit = daw_pin.unit ? daw_pin.unit : "";
        parameter.ranges = ParameterRanges(daw_pin.default_value, daw_pin.minimum, daw_pin.maximum);
        const char* list = daw::enumList(row, daw_pin);
        if (!list) return;
        // DPF counts the items in a byte: a longer list shows its first 255.
        int count = 0;
        daw::forEachEnumItem(list, [&](const daw::EnumItem&) { count += count < 255; });
        if (count == 0) return;
        auto* values = new ParameterEnumerationValue[count];
        int n = 0;
        daw::forEachEnumItem(list, [&](const daw::EnumItem& item) {
            if (n == count) return;
            values[n].label = item.label.c_str();
            values[n].value = item.value;
            ++n;
        });
        parameter.enumValues.count = static_cast<uint8_t>(count);
        parameter.enumValues.restrictedMode = true;
        parameter.enumValues.values = values;
    }

    void initState(uint32_t index, State& state) override
    {
        const int pin = adapter::pinOfState(Traits::kPins, static_cast<int>(index));
        if (pin < 0) return;
        // Every state host-readable: the preset file's keys are mended on that ground
        // (lv2_ttl_presets.cmake).
        state.hints = kStateIsHostReadable | kStateIsHostWritable;
        state.key = daw::symbolOf(Traits::kRows[pin].name).data();
        state.label = Traits::kRows[pin].name;
        state.defaultValue = defaultText(pin);
    }

    void initProgramName(uint32_t index, String& name) override
    {
        if (index < static_cast<uint32_t>(kProgramCount)) name = Traits::kPresets[index].name;
    }

    float getParameterValue(uint32_t index) const override
    {
        return index < static_cast<uint32_t>(kParameterCount) ? m_values[index].load() : 0.0f;
    }

    void setParameterValue(uint32_t index, float value) override
    {
        if (index >= static_cast<uint32_t>(kParameterCount)) return;
        const int pin = adapter::pinOfParameter(Traits::kPins, static_cast<int>(index));
        m_values[index].store(daw::fitValue(Traits::kRows[pin], Traits::kPins[pin], value));
        m_pending[index].store(true);
    }

    void loadProgram(uint32_t index) override
    {
        if (index >= static_cast<uint32_t>(kProgramCount)) return;
        const adapter::DawPreset& preset = Traits::kPresets[index];
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int pin = 0; pin < kPinCount; ++pin) {
            const adapter::PresetValue* given = nullptr;
            for (int n = 0; n < preset.count; ++n) {
                if (preset.values[n].pin == pin) given = &preset.values[n];
            }
            const int parameter = adapter::parameterIndexOf(Traits::kPins, pin);
            if (parameter >= 0) {
                setParameterValue(static_cast<uint32_t>(parameter),
                                  given ? given->number : Traits::kPins[pin].default_value);
            } else if (Traits::kPins[pin].role == adapter::DawRole::State) {
                post(pin, given && given->text ? given->text : defaultText(pin));
            }
        }
        for (int pin = 0; pin < kPinCount; ++pin) {
            if (Traits::kPins[pin].role == adapter::DawRole::State) guarded([&] { textChanged(pin); });
        }
    }

    String getState(const char* key) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int pin = statePin(key);
        if (pin < 0) return String();
        String answer;
        guarded([&] { answer = String(std::string(currentText(pin)).c_str()); });
        return answer;
    }

    void setState(const char* key, const char* value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int pin = statePin(key);
        if (pin < 0 || !value) return;
        // A text longer than the pin holds is refused and the old one kept.
        guarded([&] {
            if (post(pin, value)) textChanged(pin);
        });
    }

    void activate() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        guarded([&] { rateChanged(); });
        // A host that names no block size gets blocks split to a common one.
        const uint32_t frames = getBufferSize() > 0 ? getBufferSize() : 512;
        deliverMail();
        m_host.activate(static_cast<float>(getSampleRate()), static_cast<int32_t>(frames));
    }

    void deactivate() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_host.deactivate();
    }

    void sampleRateChanged(double) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        guarded([&] { rateChanged(); });
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override
    {
        if (!m_host.valid()) {
            for (int k = 0; k < DISTRHO_PLUGIN_NUM_OUTPUTS; ++k) std::memset(outputs[k], 0, sizeof(float) * frames);
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            deliverMail();
            for (int index = 0; index < kParameterCount; ++index) {
                if (!m_pending[index].exchange(false)) continue;
                const int pin = adapter::pinOfParameter(Traits::kPins, index);
                const float value = m_values[index].load();
                const bool port = Traits::kPins[pin].role == adapter::DawRole::ModulatedInput;
                m_host.setValue(pin, port ? daw::portOffsetOf(value) : value);
                valueDelivered(pin, value);
            }
        }
        m_host.process(inputs, outputs, frames);
    }

private:
    // No exception of a hook (a text that could not be allocated) reaches the host: the
    // texts stay as they were.
    template <class Hook>
    static void guarded(Hook&& hook) noexcept
    {
        try {
            hook();
        } catch (...) {
        }
    }

    // [lock held] The posted texts into the module: copies into its fixed buffers, no
    // allocation.
    void deliverMail() noexcept
    {
        if (!m_mailWaiting) return;
        for (int pin = 0; pin < kPinCount; ++pin) {
            if (!m_mailed[pin]) continue;
            m_host.setText(pin, m_mail[pin]);
            m_mailed[pin] = false;
        }
        m_mailWaiting = false;
    }

    static const char* defaultText(int pin)
    {
        const char* text = Traits::kRows[pin].default_value;
        return text ? text : "";
    }

    static int audioPin(bool input, int index)
    {
        int count = 0;
        for (int pin = 0; pin < kPinCount; ++pin) {
            const adapter::DawRole role = Traits::kPins[pin].role;
            const bool fits = input ? role == adapter::DawRole::AudioIn || role == adapter::DawRole::ModulatedInput
                                    : role == adapter::DawRole::AudioOut;
            if (fits && count++ == index) return pin;
        }
        return -1;
    }

    static int statePin(const char* key)
    {
        if (!key) return -1;
        for (int pin = 0; pin < kPinCount; ++pin) {
            if (Traits::kPins[pin].role == adapter::DawRole::State &&
                std::strcmp(daw::symbolOf(Traits::kRows[pin].name).data(), key) == 0)
                return pin;
        }
        return -1;
    }

    adapter::ModuleHost m_host;
    mutable std::mutex m_mutex;  // the mailbox, and the module while it is emptied into it
    std::array<std::string, kPinCount> m_mail;
    std::array<bool, kPinCount> m_mailed{};
    bool m_mailWaiting = false;
    std::array<std::atomic<float>, kParameterCount> m_values{};
    std::array<std::atomic<bool>, kParameterCount> m_pending{};
};

END_NAMESPACE_DISTRHO
