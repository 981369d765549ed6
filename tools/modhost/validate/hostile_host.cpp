// A host that breaks its side of the contract, through the records directly: any pin
// count, no buffers, sample rates and block sizes no host announces, unknown opcodes,
// events for pins that do not exist, events before open, late and wrapped time stamps,
// calls without frames. The module must survive all of it, and keep what it still
// promises: a well-formed process block, the same answers.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "validate/checks.h"
#include "validate/raw_object.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

std::unique_ptr<RawObject> newRaw(CheckContext& context)
{
    std::string error;
    auto object = RawObject::create(context.library(), &error);
    if (!object) context.abort(error);
    return object;
}

bool legacy(const RawObject& object) { return object.kind() == PluginKind::Legacy; }
int32_t openOpcode(const RawObject& object) { return legacy(object) ? int32_t{LegacyOpen} : int32_t{AudioOpen}; }
int32_t rateOpcode(const RawObject& object) { return legacy(object) ? int32_t{LegacySetSampleRate} : int32_t{AudioSetSampleRate}; }
int32_t blockOpcode(const RawObject& object) { return legacy(object) ? int32_t{LegacySetBlockSize} : int32_t{AudioSetBlockSize}; }
int32_t resumeOpcode(const RawObject& object) { return legacy(object) ? int32_t{LegacyResume} : int32_t{AudioResume}; }

// Fills every buffer with samples of noise and runs `blocks` blocks.
void runBlocks(RawObject& object, Random& random, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        for (int32_t slot = 0; slot < RawObject::kMostBuffers; ++slot) {
            float* samples = object.buffer(slot);
            if (!samples) break;
            for (int32_t i = 0; i < object.bufferFrames(); ++i) samples[i] = static_cast<float>(random.unit() - 0.5);
        }
        object.process(0, object.bufferFrames());
        object.clock += static_cast<uint32_t>(object.bufferFrames());
    }
}

SeEvent statusEvent(uint32_t time, int32_t slot, int32_t status, int32_t value = 0)
{
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(time);
    event.type = SeEventPinStatus;
    event.value = status;
    event.second_value = value;
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
    return event;
}

void pinCounts(CheckContext& context)
{
    Random& random = context.random();
    auto probe = newRaw(context);
    const int32_t declared = probe->declaredSlots();
    probe.reset();
    std::vector<int32_t> counts{0, -1, -1000, INT32_MIN, 1, 2, declared - 1, declared, declared + 1, declared + 7, 256};
    if (context.strictness() >= 3) counts.push_back(4096);
    if (context.strictness() >= 6) counts.push_back(65536);
    int64_t runs = 0;
    for (int32_t count : counts) {
        for (bool buffers : {true, false}) {
            auto object = newRaw(context);
            object->pin_count = count;
            object->give_buffers = buffers;
            object->prepare(64);
            object->dispatch(rateOpcode(*object), 0, 0, nullptr, 44100.0f);
            object->dispatch(blockOpcode(*object), 0, 64);
            object->dispatch(openOpcode(*object));
            const int32_t reported = std::clamp(count, 0, 300);
            for (int32_t slot = -2; slot < reported + 3; ++slot) {
                SeEvent event = statusEvent(object->clock, slot, random.chance(2) ? PinStreaming : PinChangedOnce);
                object->event(&event);
            }
            runBlocks(*object, random, 4);
            object->dispatch(resumeOpcode(*object), 1);
            runBlocks(*object, random, 2);
            // The module's output buffer, where it has one, holds finite samples: its
            // inputs were noise of ±0.5 and the rest of its pins defaults.
            if (buffers && count >= declared) {
                for (const PinInfo& pin : object->pins()) {
                    if (pin.data_type != PinAudio || pin.direction != PinOutput || pin.slot < 0) continue;
                    const float* out = object->buffer(pin.slot);
                    for (int32_t i = 0; out && i < object->bufferFrames(); ++i) {
                        if (!std::isfinite(out[i])) {
                            context.fail(std::to_string(count) + " pin slots: output \"" + pin.name +
                                         "\" not finite at frame " + std::to_string(i) + " of the last block");
                            break;
                        }
                    }
                }
            }
            ++runs;
        }
    }
    context.note(std::to_string(runs) + " pin counts from " + std::to_string(INT32_MIN) + " to " +
                 std::to_string(counts.back()) + ", with buffers and without");
}

void dispatcherAbuse(CheckContext& context)
{
    Random& random = context.random();
    // Scratch the host hands as the pointer of any opcode that takes one.
    std::vector<unsigned char> scratch(4096);

    for (int pass = 0; pass < 2; ++pass) {
        auto object = newRaw(context);
        object->pin_count = object->declaredSlots();
        object->prepare(128);
        const bool opened = pass == 1;
        if (opened) object->dispatch(openOpcode(*object));
        // Opcodes no host sends, with anything in their arguments.
        for (int64_t k = context.scaled(200, 5000); k > 0; --k) {
            int32_t opcode = random.chance(2) ? random.below(40) : static_cast<int32_t>(random.next());
            // Opcodes the checks make themselves, and close, which ends the object.
            const int32_t known[] = {0, 1, 6, 7, 9};
            if (std::find(std::begin(known), std::end(known), opcode) != std::end(known)) opcode = 100 + random.below(100);
            std::fill(scratch.begin(), scratch.end(), static_cast<unsigned char>(random.next()));
            const int32_t index = random.chance(2) ? random.below(static_cast<int32_t>(scratch.size())) : static_cast<int32_t>(random.next());
            void* pointer = random.chance(3) ? nullptr : scratch.data();
            // The editor message (opcode 12) reads as many bytes as the index says: a
            // count the scratch really holds.
            const int32_t count = opcode == 12 ? random.below(static_cast<int32_t>(scratch.size())) : index;
            object->dispatch(opcode, count, static_cast<int32_t>(random.next()), pointer, wildFloat(random, false));
        }
        // Sample rates and block sizes no host announces, then a run with each.
        const float rates[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               1e-30f, 1e30f, FLT_MIN, FLT_MAX, 1.0f, 44100.0f};
        const int32_t blocks[] = {0, -1, INT32_MIN, INT32_MAX, 1, 128};
        for (float rate : rates) {
            object->dispatch(rateOpcode(*object), 0, 0, nullptr, rate);
            object->dispatch(blockOpcode(*object), 0, random.pick(blocks));
            if (opened) runBlocks(*object, random, 2);
        }
        object->dispatch(openOpcode(*object));  // open twice, or once late
        runBlocks(*object, random, 2);
        object->dispatch(openOpcode(*object));
        runBlocks(*object, random, 2);

        // What the module still promises after all of it.
        if (!legacy(*object)) {
            for (int k = 0; k < 3; ++k) {
                const auto* descriptor =
                    reinterpret_cast<const ProcessBlockDescriptor*>(object->dispatch(AudioProcessBlockQuery));
                if (!descriptor) {
                    context.fail("opcode 13 answered no process-block descriptor");
                    break;
                }
                if (descriptor->one != 1 || descriptor->block_size_bytes != 16 || !descriptor->block)
                    context.fail("opcode 13 answered a descriptor that is not well formed");
            }
        } else {
            const se_answer version = object->dispatch(LegacyInterfaceVersion);
            if (object->dispatch(LegacyInterfaceVersion) != version) context.fail("opcode 11 answers differently when asked again");
        }
    }

    // Entries called with no object, before open and after; and a process call of an
    // object never opened.
    for (bool opened : {false, true}) {
        auto object = newRaw(context);
        object->pin_count = object->declaredSlots();
        object->prepare(64);
        object->process(0, 64);
        if (opened) object->dispatch(openOpcode(*object));
        SeEvent event = statusEvent(0, 0, PinStreaming);
        object->eventWithoutObject(&event);
        object->eventWithoutObject(nullptr);
        object->event(nullptr);
        object->processWithoutObject(0, 64);
        runBlocks(*object, random, 1);
        object->processWithoutObject(0, 64);
    }
    context.note("unknown opcodes, rates, block sizes, opens and entries without an object, before and after open");
}

void eventAbuse(CheckContext& context)
{
    Random& random = context.random();
    const int64_t rounds = context.scaled(4, 40);
    int64_t sent = 0;
    for (int64_t round = 0; round < rounds; ++round) {
        auto object = newRaw(context);
        object->pin_count = object->declaredSlots();
        object->prepare(1 + random.below(256));
        object->clock = random.chance(3) ? 0xFFFFFF00u + static_cast<uint32_t>(random.below(256)) : random.next();
        const int32_t slots = object->pin_count;
        auto wildEvent = [&] {
            SeEvent event{};
            const uint32_t offsets[] = {0u, 1u, 63u, 64u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
            // Stamps at the clock, ahead of it, behind it, far away, wrapped.
            event.time_stamp = static_cast<int32_t>(random.chance(2) ? object->clock + random.pick(offsets)
                                                                     : object->clock - random.pick(offsets));
            const int32_t types[] = {SeEventPinStatus, SeEventPinStatus, SeEventData, 1, 4, 5, 20, 22, -1, INT32_MAX};
            event.type = random.pick(types);
            event.value = random.chance(2) ? random.below(4) : static_cast<int32_t>(random.next());
            // The older generation's value: any bits, half of the time those of a float.
            const float real = wildFloat(random, false);
            std::memcpy(&event.second_value, &real, sizeof real);
            if (random.chance(2)) event.second_value = static_cast<int32_t>(random.next());
            const int32_t pins[] = {-1, INT32_MIN, INT32_MAX, slots, slots + 1, 1000000};
            event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(
                random.chance(3) ? random.pick(pins) : random.below(std::max(slots, 1))));
            // Deferred calls carry an operation to run: the host may send none, never a wild one.
            if (random.chance(8)) {
                event.type = legacy(*object) ? int32_t{SeEventLegacyDeferred} : int32_t{SeEventDeferred};
                event.pointer = nullptr;
            }
            return event;
        };
        // Events before open.
        for (int k = 0; k < 20; ++k) {
            SeEvent event = wildEvent();
            object->event(&event);
            ++sent;
        }
        object->dispatch(openOpcode(*object));
        for (int64_t k = context.scaled(100, 1000); k > 0; --k) {
            switch (random.below(6)) {
            case 0: object->process(0, random.chance(2) ? 0 : -random.below(1000) - 1); break;
            case 1: runBlocks(*object, random, 1); break;
            case 2:
                // The clock jumps, either way, and the module is told it runs again.
                object->clock += static_cast<uint32_t>(random.chance(2) ? random.below(100000) : -random.below(100000));
                object->dispatch(resumeOpcode(*object), random.below(3));
                break;
            default: {
                SeEvent event = wildEvent();
                object->event(&event);
                ++sent;
            }
            }
        }
        // Then a plain host again: every pin reported at the clock, blocks run.
        for (int32_t slot = 0; slot < slots; ++slot) {
            SeEvent event = statusEvent(object->clock, slot, PinStreaming);
            object->event(&event);
        }
        runBlocks(*object, random, 3);
    }
    context.note(std::to_string(sent) + " events of any type, time and pin, before and after open");
}

}  // namespace

std::vector<Check> hostileHostChecks()
{
    return {
        {"hostile-pin-counts", "any pin count from the host, with buffers and without", pinCounts},
        {"hostile-dispatch", "unknown opcodes, impossible rates and block sizes, opens twice, entries without objects",
         dispatcherAbuse},
        {"hostile-events", "events of any type, time and pin, before open, late, wrapped; calls without frames",
         eventAbuse},
    };
}

}  // namespace modhost::validate
