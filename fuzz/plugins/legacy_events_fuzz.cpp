// Any sequence of what a host may do to the filter through its record: events queued
// at any time (late, far ahead, wrapped), for any pin, of any type; blocks of any
// length with any samples in every buffer; resumes with the clock jumping either way;
// any sample rate, block size and pin count. The filter must never leave its memory.
#include <algorithm>
#include <vector>

#include "biquad/biquad_module.h"
#include "framework/plugin_exports.h"
#include "fuzz_input.h"
#include "validate/raw_object.h"

namespace {

LegacyModuleRecord* SE_CALL linkedMain(HostCallback callback) { return se::makeLegacyModule<biquad::Module>(callback); }

const modhost::PluginLibrary& library()
{
    static const auto linked = modhost::PluginLibrary::linkedLegacy("Module (linked)", linkedMain);
    return *linked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    auto object = modhost::validate::RawObject::create(library(), nullptr);
    if (!object) return 0;
    const int32_t declared = object->declaredSlots();
    object->pin_count = in.byte() < 200 ? declared : in.below(declared + 8) - 2;
    object->give_buffers = in.byte() < 240;
    object->prepare(1 + in.below(512));
    object->clock = in.byte() < 128 ? 0 : in.u32();
    if (in.byte() & 1) object->dispatch(LegacySetSampleRate, 0, 0, nullptr, in.byte() < 200 ? 44100.0f : in.real());
    if (in.byte() & 1) object->dispatch(LegacySetBlockSize, 0, in.byte() < 200 ? 256 : in.i32());
    object->dispatch(LegacyOpen);

    const int32_t slots = std::max<int32_t>(object->pin_count, 1);
    for (int op = 0; op < 4000 && !in.empty(); ++op) {
        switch (in.byte() % 9) {
        case 0:
        case 1: {
            SeEvent event{};
            const int32_t ahead = static_cast<int16_t>(in.u16());
            event.time_stamp = static_cast<int32_t>(in.byte() < 230 ? object->clock + static_cast<uint32_t>(ahead) : in.u32());
            event.type = SeEventPinStatus;
            event.value = in.byte() < 200 ? in.below(3) : in.i32();
            event.second_value = in.byte() < 128 ? in.below(10) : in.i32();
            event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(in.below(slots + 4) - 2));
            object->event(&event);
            break;
        }
        case 2: {
            // Other types: data events, deferred calls without a block, unknown ones.
            SeEvent event{};
            event.time_stamp = static_cast<int32_t>(object->clock + in.below(2048));
            const int32_t types[] = {SeEventData, SeEventLegacyDeferred, 1, 4, 21, -1};
            event.type = types[in.below(6)];
            event.value = in.i32();
            event.second_value = in.i32();
            event.pointer = event.type == SeEventData ? reinterpret_cast<void*>(static_cast<intptr_t>(in.i32())) : nullptr;
            object->event(&event);
            break;
        }
        case 3:
            for (int32_t slot = 0; slot < modhost::validate::RawObject::kMostBuffers; ++slot) {
                float* samples = object->buffer(slot);
                if (!samples) break;
                const float value = in.real();
                const int32_t every = 1 + in.below(8);
                for (int32_t i = 0; i < object->bufferFrames(); ++i) samples[i] = i % every == 0 ? value : samples[i];
            }
            break;
        case 4:
        case 5: {
            const int32_t frames = in.below(object->bufferFrames() + 5) - 4;  // a few calls without frames
            object->process(0, frames);
            if (frames > 0) object->clock += static_cast<uint32_t>(frames);
            break;
        }
        case 6:
            object->clock += static_cast<uint32_t>(static_cast<int16_t>(in.u16()));
            object->dispatch(LegacyResume, in.byte());
            break;
        case 7: object->dispatch(LegacySetSampleRate, 0, 0, nullptr, in.real()); break;
        default: {
            // The dispatcher's other opcodes; never close (the end), never a queued event
            // of raw bytes (a deferred call would name a block the host does not have).
            std::vector<unsigned char> scratch(64, in.byte());
            int32_t opcode = in.below(16);
            if (opcode == LegacyClose || opcode == LegacyQueueEvent) opcode = LegacyQueueEmpty;
            object->dispatch(opcode, in.below(64), in.i32(), in.byte() & 1 ? scratch.data() : nullptr, in.real());
        }
        }
    }
    return 0;
}
