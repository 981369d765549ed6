#include "formats/adapter/module_host.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "framework/pin_rows.h"
#include "platform/fp_mode.h"

namespace adapter {
namespace {

// The largest block the module is told of: a host block past it is split.
constexpr int32_t kMostBlockFrames = 4096;

// An older-generation record carries no handle of the host's, so each one is found here
// by its address. Fixed and lock-free: lookups happen on processing threads while another
// instance is being made elsewhere.
struct LegacyEntry {
    std::atomic<void*> record{nullptr};
    std::atomic<ModuleHost*> host{nullptr};
};
constexpr int kMostLegacyInstances = 256;
LegacyEntry g_legacy[kMostLegacyInstances];

bool registerLegacy(void* record, ModuleHost* host) noexcept
{
    for (LegacyEntry& entry : g_legacy) {
        void* expected = nullptr;
        if (entry.record.compare_exchange_strong(expected, record)) {
            entry.host.store(host);
            return true;
        }
    }
    return false;
}

void unregisterLegacy(void* record) noexcept
{
    for (LegacyEntry& entry : g_legacy) {
        if (entry.record.load() == record) {
            entry.host.store(nullptr);
            entry.record.store(nullptr);
        }
    }
}

ModuleHost* legacyHostOf(void* record) noexcept
{
    for (LegacyEntry& entry : g_legacy) {
        if (entry.record.load() == record) return entry.host.load();
    }
    return nullptr;
}

// Requests a module makes while its constructor runs arrive before its record is known.
thread_local ModuleHost* t_constructing = nullptr;
thread_local int t_moduleDepth = 0;

uint32_t bitsOf(float sample) { return std::bit_cast<uint32_t>(sample); }

// Frames from `from` on that hold the sample at `from`.
int32_t runLength(const float* samples, int32_t from, int32_t frames)
{
    const uint32_t held = bitsOf(samples[from]);
    int32_t i = from + 1;
    while (i < frames && bitsOf(samples[i]) == held) ++i;
    return i - from;
}

}  // namespace

// Every call into the module runs under the host thread's mode and leaves it as it was,
// whatever the module switches inside.
class ModuleHost::CallScope {
public:
    CallScope() noexcept : m_saved(platform::readControlWord()) { ++t_moduleDepth; }
    ~CallScope()
    {
        --t_moduleDepth;
        platform::writeControlWord(m_saved);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    platform::ControlWord m_saved;
};

ModuleHost::ModuleHost(const PluginExports& exports) noexcept : m_exports(exports)
{
    m_legacy = exports.legacy_main != nullptr;
    make();
}

ModuleHost::~ModuleHost() { close(); }

bool ModuleHost::insideModule() noexcept { return t_moduleDepth > 0; }

bool ModuleHost::valid() const noexcept { return m_record || m_legacyRecord; }
int ModuleHost::pinCount() const noexcept { return m_pinCount; }

const PinProperties* ModuleHost::pin(int declared) const noexcept
{
    return declared >= 0 && declared < m_pinCount ? &m_pins[static_cast<size_t>(declared)].properties : nullptr;
}

se_answer SE_CALL ModuleHost::hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                                           void* pointer, float)
{
    ModuleHost* host = t_constructing;
    if (!host && record) {
        if (*static_cast<const int32_t*>(record) == ModuleRecordMagic)
            host = static_cast<ModuleHost*>(static_cast<ModuleRecord*>(record)->host_handle);
        else
            host = legacyHostOf(record);
    }
    // A request from a record this adapter never made is answered 0.
    return host ? host->onHostCall(opcode, index, value, pointer) : 0;
}

bool ModuleHost::make() noexcept
{
    t_constructing = this;
    if (m_legacy) {
        LegacyModuleRecord* record = m_exports.legacy_main(&ModuleHost::hostCallback);
        if (record && record->magic == LegacyRecordMagic && record->dispatcher && record->process &&
            registerLegacy(record, this))
            m_legacyRecord = record;
    } else if (m_exports.make_module) {
        auto* record =
            static_cast<ModuleRecord*>(m_exports.make_module(0, MakeAudioModule, &ModuleHost::hostCallback, this));
        if (record && record->magic == ModuleRecordMagic && record->dispatcher && record->object) m_record = record;
    }
    t_constructing = nullptr;
    if (!valid()) return false;

    // Pins as the module answers them, until the first it does not; the newer generation
    // holds no slot for a pin of the editor alone.
    const int32_t opcode = m_legacy ? static_cast<int32_t>(LegacyPinProperties) : static_cast<int32_t>(AudioPinProperties);
    const bool previous_count = m_pinCount > 0;
    int count = 0;
    m_slotCount = 0;
    m_audioInputCount = m_audioOutputCount = 0;
    for (; count < kMostPins; ++count) {
        PinProperties properties;
        std::memset(&properties, 0, sizeof properties);
        if (!dispatch(opcode, count, 0, &properties)) break;
        Pin& pin = m_pins[static_cast<size_t>(count)];
        pin.properties = properties;
        pin.slot = m_legacy || !se::isEditorOnlyPin(properties.flags) ? m_slotCount++ : -1;
        if (properties.data_type == PinAudio && pin.slot >= 0) {
            if (properties.direction == PinOutput)
                m_audioOutputs[static_cast<size_t>(m_audioOutputCount++)] = static_cast<int16_t>(count);
            else
                m_audioInputs[static_cast<size_t>(m_audioInputCount++)] = static_cast<int16_t>(count);
        }
        if (properties.data_type == PinText && !pin.text) {
            pin.text.reset(new (std::nothrow) char[kTextCapacity]);
            pin.staged.reset(new (std::nothrow) char[kTextCapacity]);
            if (!pin.text || !pin.staged) {
                close();
                return false;
            }
            pin.text[0] = pin.staged[0] = '\0';
            pin.staged_length = 0;
        }
        if (!previous_count) {
            // A new instance starts from the declared defaults.
            const char* text = properties.default_value;
            if (properties.data_type == PinText) {
                if (text) setText(count, text);
            } else if (properties.data_type != PinAudio && text) {
                char* end = nullptr;
                const double number = std::strtod(text, &end);
                pin.number = end != text && std::isfinite(number) ? static_cast<float>(number) : 0.0f;
            }
        }
    }
    if (previous_count && count != m_pinCount) {
        close();
        return false;
    }
    m_pinCount = count;
    return true;
}

void ModuleHost::close() noexcept
{
    if (m_record) {
        dispatch(AudioClose);
        m_record = nullptr;
    }
    if (m_legacyRecord) {
        dispatch(LegacyClose);
        unregisterLegacy(m_legacyRecord);
        m_legacyRecord = nullptr;
    }
    m_process = nullptr;
    m_opened = false;
}

se_answer ModuleHost::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) noexcept
{
    CallScope scope;
    if (m_record) return m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
    if (m_legacyRecord) return m_legacyRecord->dispatcher(m_legacyRecord, opcode, index, value, pointer, opt);
    return 0;
}

void ModuleHost::setValue(int declared, float value) noexcept
{
    if (declared < 0 || declared >= m_pinCount) return;
    Pin& pin = m_pins[static_cast<size_t>(declared)];
    if (pin.properties.data_type == PinText) return;
    if (pin.properties.data_type != PinFloat && pin.properties.data_type != PinAudio) {
        // Whole numbers, inside what the pin's variable holds.
        const float limit = pin.properties.data_type == PinEnum ? 32767.0f : 2147483520.0f;
        value = std::isfinite(value) ? std::fmin(std::fmax(std::nearbyint(value), -limit - 1.0f), limit) : 0.0f;
    }
    if (bitsOf(pin.number) == bitsOf(value)) return;
    pin.number = value;
    if (pin.properties.data_type != PinAudio) pin.changed = true;
}

float ModuleHost::value(int declared) const noexcept
{
    return declared >= 0 && declared < m_pinCount ? m_pins[static_cast<size_t>(declared)].number : 0.0f;
}

void ModuleHost::setAlwaysStreaming(int declared) noexcept
{
    if (declared < 0 || declared >= m_pinCount) return;
    m_pins[static_cast<size_t>(declared)].always_streams = true;
}

bool ModuleHost::setText(int declared, std::string_view text) noexcept
{
    if (declared < 0 || declared >= m_pinCount) return false;
    Pin& pin = m_pins[static_cast<size_t>(declared)];
    if (pin.properties.data_type != PinText || !pin.staged || text.size() >= kTextCapacity) return false;
    std::memcpy(pin.staged.get(), text.data(), text.size());
    pin.staged[text.size()] = '\0';
    pin.staged_length = text.size();
    pin.changed = true;
    return true;
}

std::string_view ModuleHost::text(int declared) const noexcept
{
    if (declared < 0 || declared >= m_pinCount) return {};
    const Pin& pin = m_pins[static_cast<size_t>(declared)];
    return pin.staged ? std::string_view(pin.staged.get(), pin.staged_length) : std::string_view();
}

bool ModuleHost::activate(float sample_rate, int32_t max_frames) noexcept
{
    if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate) || max_frames <= 0) return false;
    const int32_t block = std::min(max_frames, kMostBlockFrames);
    if (m_opened && (sample_rate != m_sampleRate || block != m_blockFrames)) {
        // The module reads its rate and block size at open: it is made anew.
        close();
        if (!make()) return false;
        for (int n = 0; n < m_pinCount; ++n) m_pins[static_cast<size_t>(n)].changed = true;
    }
    if (!valid()) return false;
    if (m_opened) return true;

    m_sampleRate = sample_rate;
    m_blockFrames = block;
    const size_t samples = static_cast<size_t>(m_slotCount) * static_cast<size_t>(block);
    m_buffers.reset(new (std::nothrow) float[samples == 0 ? 1 : samples]());
    if (!m_buffers) return false;
    for (int n = 0; n < m_pinCount; ++n) {
        Pin& pin = m_pins[static_cast<size_t>(n)];
        pin.reported = pin.streaming = false;
        pin.filled = 0;
        // The module's own variables hold its buffers' addresses.
        if (pin.properties.data_type == PinAudio && pin.properties.variable && pin.slot >= 0)
            *static_cast<float**>(pin.properties.variable) = slotBuffer(pin.slot);
        // Every value is written before open, so that open reads the patch's values.
        if (pin.properties.data_type != PinAudio) writeVariable(pin);
    }
    m_lastOutput.fill(0.0f);
    m_time = m_clock = 0;
    m_started = m_asleep = m_sleepRequested = false;
    if (m_legacy) {
        dispatch(LegacySetSampleRate, 0, 0, nullptr, sample_rate);
        dispatch(LegacySetBlockSize, 0, block);
        dispatch(LegacyOpen);
    } else {
        m_process = m_record->process;
        dispatch(AudioSetSampleRate, 0, 0, nullptr, sample_rate);
        dispatch(AudioSetBlockSize, 0, block);
        dispatch(AudioOpen);
    }
    m_opened = true;
    return true;
}

void ModuleHost::deactivate() noexcept
{
    // The module stays open: a host that activates again at the same rate and block size
    // carries on with it, as a patch does after its transport stops.
}

float* ModuleHost::slotBuffer(int32_t slot) noexcept
{
    if (slot < 0 || slot >= m_slotCount || !m_buffers) return nullptr;
    return m_buffers.get() + static_cast<size_t>(slot) * static_cast<size_t>(m_blockFrames);
}

void ModuleHost::writeVariable(Pin& pin) noexcept
{
    void* variable = pin.properties.variable;
    if (!variable) return;
    switch (pin.properties.data_type) {
    case PinEnum: *static_cast<int16_t*>(variable) = static_cast<int16_t>(pin.number); break;
    case PinBool: *static_cast<uint8_t*>(variable) = pin.number != 0.0f; break;
    case PinInt: *static_cast<int32_t*>(variable) = static_cast<int32_t>(pin.number); break;
    case PinFloat: *static_cast<float*>(variable) = pin.number; break;
    case PinText:
        if (pin.text && pin.staged) {
            std::memcpy(pin.text.get(), pin.staged.get(), pin.staged_length + 1);
            *static_cast<const char**>(variable) = pin.text.get();
        }
        break;
    default: break;
    }
}

se_answer ModuleHost::onHostCall(int32_t opcode, int32_t index, int32_t, void*)
{
    switch (opcode) {
    case AudioHostSetPinStatus: return 0;  // an output's status: the adapter copies every sample anyway
    case AudioHostTextPinValue:
        if (m_legacy && index >= 0 && index < m_pinCount) {
            Pin& pin = m_pins[static_cast<size_t>(index)];
            if (pin.properties.data_type == PinText && pin.properties.variable && pin.text)
                *static_cast<const char**>(pin.properties.variable) = pin.text.get();
        }
        return 0;
    case AudioHostSampleClock: return static_cast<se_answer>(static_cast<int32_t>(m_clock));
    case AudioHostPinBuffer: return reinterpret_cast<se_answer>(slotBuffer(index));
    case AudioHostSleep: m_sleepRequested = true; return 0;
    case AudioHostPinCount: return m_slotCount;
    case AudioHostProcessChanged:
        if (m_record) m_process = m_record->process;
        return 0;
    default: return 0;
    }
}

void ModuleHost::addChange(int32_t frame, int declared, int32_t status, bool has_value) noexcept
{
    if (m_changeCount >= kMostEvents) return;
    m_changes[static_cast<size_t>(m_changeCount++)] =
        Change{frame, static_cast<int16_t>(declared), static_cast<int16_t>(status), has_value};
}

namespace {

// Both targets are x86 with SSE2: four samples a step. Answers whether every sample
// (plus the offset, when kAdd) has the bits `held`; with kStore it also writes them to
// `buffer`. Without an offset the samples go as they are (adding +0 would turn -0 into +0).
template <bool kStore, bool kAdd>
bool copyAndCompare(const float* samples, float offset, uint32_t held, float* buffer, int32_t frames)
{
    const __m128i held4 = _mm_set1_epi32(static_cast<int32_t>(held));
    const __m128 add = _mm_set1_ps(offset);
    __m128i differs = _mm_setzero_si128();
    auto step = [&](int32_t at, __m128i& into) {
        __m128 v = _mm_loadu_ps(samples + at);
        if constexpr (kAdd) v = _mm_add_ps(v, add);
        if constexpr (kStore) _mm_storeu_ps(buffer + at, v);
        into = _mm_or_si128(into, _mm_xor_si128(_mm_castps_si128(v), held4));
    };
    int32_t i = 0;
    // Sixteen samples a turn into four independent sums, so the loads are what limits it.
    __m128i d1 = _mm_setzero_si128(), d2 = _mm_setzero_si128(), d3 = _mm_setzero_si128();
    for (; i + 16 <= frames; i += 16) {
        step(i, differs);
        step(i + 4, d1);
        step(i + 8, d2);
        step(i + 12, d3);
    }
    differs = _mm_or_si128(_mm_or_si128(differs, d1), _mm_or_si128(d2, d3));
    for (; i + 4 <= frames; i += 4) step(i, differs);
    uint32_t tail = 0;
    for (; i < frames; ++i) {
        const float v = kAdd ? samples[i] + offset : samples[i];
        if constexpr (kStore) buffer[i] = v;
        tail |= bitsOf(v) ^ held;
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differs, _mm_setzero_si128())) == 0xFFFF && tail == 0;
}

}  // namespace

bool ModuleHost::fillInput(Pin& pin, const float* samples, int32_t frames) noexcept
{
    float* buffer = slotBuffer(pin.slot);
    const float offset = pin.number;
    const bool add = bitsOf(offset) != 0;
    bool held;
    if (!samples) {
        held = bitsOf(offset) == pin.held_bits;
        if (!(held && pin.filled >= frames)) std::fill(buffer, buffer + frames, offset);
    } else if (pin.reported && !pin.streaming && pin.filled >= frames &&
               (add ? copyAndCompare<false, true>(samples, offset, pin.held_bits, buffer, frames)
                    : copyAndCompare<false, false>(samples, offset, pin.held_bits, buffer, frames))) {
        // A held input whose buffer already holds its value: nothing to copy.
        return true;
    } else {
        held = add ? copyAndCompare<true, true>(samples, offset, pin.held_bits, buffer, frames)
                   : copyAndCompare<true, false>(samples, offset, pin.held_bits, buffer, frames);
    }
    pin.filled = held ? std::max(pin.filled, frames) : 0;
    return held;
}

// What the module is told of one input over a chunk: a value that holds for at least
// kHeldFrames is reported once where it changes, as a note gate or a knob arrives; a value
// that changes sooner streams, until it holds that long again. A chunk too short to tell
// keeps what the module was last told.
void ModuleHost::scanInput(int declared, int32_t frames, bool held_throughout) noexcept
{
    Pin& pin = m_pins[static_cast<size_t>(declared)];
    if (pin.always_streams) {
        if (!pin.reported) {
            pin.reported = pin.streaming = true;
            addChange(0, declared, PinStreaming, false);
        }
        return;
    }
    if (pin.reported && !pin.streaming && held_throughout) return;
    const float* samples = slotBuffer(pin.slot);
    // Room for the streaming report that ends the scan, whatever comes before it.
    auto room = [&] { return m_changeCount < kMostEvents - 1; };
    auto holds = [&](int32_t run) { return run >= kHeldFrames && room(); };
    int32_t i = 0;
    if (!pin.reported) {
        pin.reported = true;
        const int32_t run = runLength(samples, 0, frames);
        // The first value is taken as held unless it changes within the first chunk.
        if (run < frames && !holds(run)) {
            pin.streaming = true;
            addChange(0, declared, PinStreaming, false);
            return;
        }
        pin.streaming = false;
        pin.held_bits = bitsOf(samples[0]);
        pin.filled = 0;
        addChange(0, declared, PinChangedOnce, false);
        i = run;
    } else if (pin.streaming) {
        // Back to held at the last run that holds long enough and lasts to the chunk's end.
        int32_t start = frames - 1;
        const uint32_t last = bitsOf(samples[start]);
        while (start > 0 && bitsOf(samples[start - 1]) == last) --start;
        if (!holds(frames - start)) return;
        pin.streaming = false;
        pin.held_bits = last;
        pin.filled = 0;
        addChange(start, declared, PinChangedOnce, false);
        return;
    }
    while (i < frames) {
        while (i < frames && bitsOf(samples[i]) == pin.held_bits) ++i;
        if (i == frames) return;
        const int32_t run = runLength(samples, i, frames);
        if (holds(run)) {
            pin.held_bits = bitsOf(samples[i]);
            pin.filled = 0;
            addChange(i, declared, PinChangedOnce, false);
            i += run;
            continue;
        }
        pin.streaming = true;
        addChange(i, declared, PinStreaming, false);
        return;
    }
}

bool ModuleHost::anyInputStreams() const noexcept
{
    for (int k = 0; k < m_audioInputCount; ++k) {
        if (m_pins[static_cast<size_t>(m_audioInputs[static_cast<size_t>(k)])].streaming) return true;
    }
    return false;
}

void ModuleHost::deliver(const Change& change) noexcept
{
    Pin& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) writeVariable(pin);
    if (pin.slot < 0) return;
    if (m_asleep) {
        // The next event for a sleeping module first wakes it.
        m_asleep = false;
        dispatch(AudioResume);
    }
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(static_cast<uint32_t>(m_time + change.frame));
    event.type = SeEventPinStatus;
    event.value = change.status;
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin.slot));
    m_clock = m_time + change.frame;
    if (m_record->event) {
        CallScope scope;
        m_record->event(m_record->object, &event);
    }
}

void ModuleHost::queueLegacy(const Change& change) noexcept
{
    Pin& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) {
        if (pin.properties.data_type == PinText) {
            // The framework asks for the text (host request 2) when it handles the event.
            if (pin.text && pin.staged) std::memcpy(pin.text.get(), pin.staged.get(), pin.staged_length + 1);
        } else if (pin.properties.data_type == PinInt) {
            writeVariable(pin);  // the framework writes no Int variable itself
        }
    }
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(static_cast<uint32_t>(m_time + change.frame));
    event.type = SeEventPinStatus;
    event.value = change.status;
    switch (pin.properties.data_type) {
    case PinEnum:
    case PinBool:
    case PinInt: event.second_value = static_cast<int32_t>(pin.number); break;
    case PinFloat: event.second_value = static_cast<int32_t>(bitsOf(pin.number)); break;
    default: break;
    }
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin.slot));
    dispatch(LegacyQueueEvent, 0, 0, &event);
}

float* ModuleHost::outputBuffer(int k) noexcept
{
    return slotBuffer(m_pins[static_cast<size_t>(m_audioOutputs[static_cast<size_t>(k)])].slot);
}

void ModuleHost::holdOutputs(int32_t offset, int32_t frames) noexcept
{
    for (int k = 0; k < m_audioOutputCount; ++k) {
        float* buffer = outputBuffer(k);
        std::fill(buffer + offset, buffer + offset + frames, m_lastOutput[static_cast<size_t>(k)]);
    }
}

void ModuleHost::rememberOutputs(int32_t end) noexcept
{
    for (int k = 0; k < m_audioOutputCount; ++k) m_lastOutput[static_cast<size_t>(k)] = outputBuffer(k)[end - 1];
}

void ModuleHost::honourSleepRequest() noexcept
{
    // An input that streams may wake the module at any sample: it is not put to sleep.
    if (m_sleepRequested && !anyInputStreams()) m_asleep = true;
    m_sleepRequested = false;
}

void ModuleHost::stretch(int32_t offset, int32_t frames) noexcept
{
    if (frames <= 0) return;
    if (m_asleep) {
        // A sleeping module's outputs hold their last value.
        holdOutputs(offset, frames);
        return;
    }
    m_clock = m_time + offset;
    m_sleepRequested = false;
    if (m_process) {
        CallScope scope;
        m_process(m_record->object, offset, frames);
        ++m_processCalls;
    }
    rememberOutputs(offset + frames);
    honourSleepRequest();
}

void ModuleHost::chunk(const float* const* inputs, float* const* outputs, uint32_t offset, int32_t frames) noexcept
{
    m_changeCount = 0;
    if (!m_started) {
        // At the start every input pin the module holds reports its value once, in
        // declared order, as when a patch loads.
        m_started = true;
        for (int n = 0; n < m_pinCount; ++n) {
            Pin& pin = m_pins[static_cast<size_t>(n)];
            pin.changed = false;
            if (pin.properties.data_type == PinText) writeVariable(pin);
            if (pin.slot < 0 || pin.properties.direction == PinOutput) continue;
            if (pin.properties.data_type == PinAudio) {
                int k = 0;
                while (m_audioInputs[static_cast<size_t>(k)] != n) ++k;
                scanInput(n, frames, fillInput(pin, inputs ? inputs[k] + offset : nullptr, frames));
            } else {
                addChange(0, n, PinChangedOnce, true);
            }
        }
    } else {
        for (int n = 0; n < m_pinCount; ++n) {
            Pin& pin = m_pins[static_cast<size_t>(n)];
            if (!pin.changed) continue;
            pin.changed = false;
            addChange(0, n, PinChangedOnce, true);
        }
        for (int k = 0; k < m_audioInputCount; ++k) {
            const int n = m_audioInputs[static_cast<size_t>(k)];
            scanInput(n, frames, fillInput(m_pins[static_cast<size_t>(n)], inputs ? inputs[k] + offset : nullptr, frames));
        }
    }
    // A stable insertion sort: a chunk holds a few changes, mostly in order already.
    for (int i = 1; i < m_changeCount; ++i) {
        for (int j = i; j > 0 && m_changes[static_cast<size_t>(j)].frame < m_changes[static_cast<size_t>(j - 1)].frame; --j)
            std::swap(m_changes[static_cast<size_t>(j)], m_changes[static_cast<size_t>(j - 1)]);
    }

    if (m_legacy) {
        m_clock = m_time;
        if (m_changeCount > 0 && m_asleep) {
            m_asleep = false;
            dispatch(LegacyResume);
        }
        for (int i = 0; i < m_changeCount; ++i) queueLegacy(m_changes[static_cast<size_t>(i)]);
        if (!m_asleep) {
            m_sleepRequested = false;
            CallScope scope;
            m_legacyRecord->process(m_legacyRecord, 0, frames);
            ++m_processCalls;
        }
        // The older generation splits the block itself: it takes one whole-block call.
        if (m_asleep)
            holdOutputs(0, frames);
        else
            rememberOutputs(frames);
        honourSleepRequest();
    } else {
        int32_t position = 0;
        for (int i = 0; i < m_changeCount; ++i) {
            const Change& change = m_changes[static_cast<size_t>(i)];
            if (change.frame > position) {
                stretch(position, change.frame - position);
                position = change.frame;
            }
            deliver(change);
        }
        stretch(position, frames - position);
    }

    for (int k = 0; k < m_audioOutputCount; ++k) {
        if (!outputs || !outputs[k]) continue;
        std::memcpy(outputs[k] + offset, outputBuffer(k), static_cast<size_t>(frames) * sizeof(float));
    }
    m_time += frames;
    m_clock = m_time;
}

void ModuleHost::process(const float* const* inputs, float* const* outputs, uint32_t frames) noexcept
{
    if (!m_opened) {
        for (int k = 0; k < m_audioOutputCount; ++k) {
            if (outputs && outputs[k]) std::memset(outputs[k], 0, frames * sizeof(float));
        }
        return;
    }
    for (uint32_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<uint32_t>(frames - done, static_cast<uint32_t>(m_blockFrames)));
        chunk(inputs, outputs, done, n);
        done += static_cast<uint32_t>(n);
    }
}

}  // namespace adapter
