// White-box tests of the filter module through its record: the scripted host, the pin
// buffers, and the legacy opcodes as helpers.
#pragma once

#include <cstring>
#include <vector>

#include "biquad/biquad_module.h"
#include "support/scripted_host.h"

namespace biquad_test {

class Harness {
public:
    explicit Harness(float rate = 44100.0f, int32_t block = 64, bool open_now = true) : m_block(block)
    {
        host.pin_count = biquad::kPinCount;
        module = new biquad::Module(test_support::ScriptedHost::callback);
        record = module->record();
        buffers.assign(biquad::kPinCount, std::vector<float>(static_cast<size_t>(block), 0.0f));
        for (int32_t i = 0; i < biquad::kPinCount; ++i) {
            PinProperties properties;
            std::memset(&properties, 0, sizeof properties);
            dispatch(LegacyPinProperties, i, 0, &properties);
            if (properties.data_type == PinAudio) *static_cast<float**>(properties.variable) = buffers[static_cast<size_t>(i)].data();
        }
        dispatch(LegacySetSampleRate, 0, 0, nullptr, rate);
        dispatch(LegacySetBlockSize, 0, block);
        if (open_now) dispatch(LegacyOpen);
    }
    ~Harness()
    {
        host.makeCurrent();
        if (record) dispatch(LegacyClose);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr, float opt = 0.0f)
    {
        host.makeCurrent();
        return record->dispatcher(record, opcode, index, value, pointer, opt);
    }
    // Queues a status event (opcode 7) at `time` (default: the module's clock).
    void status(int32_t pin, int32_t status, int32_t second_value = 0, int64_t time = -1)
    {
        SeEvent event{};
        event.time_stamp = static_cast<int32_t>(time < 0 ? module->SampleClock() : time);
        event.type = SeEventPinStatus;
        event.value = status;
        event.second_value = second_value;
        event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin));
        dispatch(LegacyQueueEvent, 0, 0, &event);
    }
    void stream(int32_t pin) { status(pin, PinStreaming); }
    // The process entry, once, for the first `frames` samples of the buffers.
    void process(int32_t frames, int32_t offset = 0)
    {
        host.makeCurrent();
        record->process(record, offset, frames);
    }
    float* pin(int32_t index) { return buffers[static_cast<size_t>(index)].data(); }
    void fill(int32_t index, float value) { std::fill(buffers[static_cast<size_t>(index)].begin(), buffers[static_cast<size_t>(index)].end(), value); }
    std::vector<float> output(int32_t frames) const
    {
        const auto& out = buffers[static_cast<size_t>(biquad::kPinOutput)];
        return {out.begin(), out.begin() + frames};
    }
    int32_t block() const { return m_block; }
    size_t count(int32_t opcode) const { return host.count(opcode); }

    test_support::ScriptedHost host;  // declared first: made and current before the module
    biquad::Module* module = nullptr;
    LegacyModuleRecord* record = nullptr;
    std::vector<std::vector<float>> buffers;  // one block per pin
    std::vector<test_support::HostCall>& calls = host.calls;
    uint32_t& host_clock = host.clock;        // answer to host opcode 3

private:
    int32_t m_block;
};

}  // namespace biquad_test
