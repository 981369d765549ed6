// The module made and opened, its pins and values, and the requests it makes.
#include "formats/adapter/module_host.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "formats/adapter/module_call.h"

namespace adapter {
namespace {

// The largest block the module is told of: a host block past it is split.
constexpr int32_t kMostBlockFrames = 4096;

// An older-generation record carries no handle of the host's, so each one is found here
// by its address. Fixed and lock-free: lookups happen on processing threads while another
// instance is being made elsewhere.
struct LegacyEntry {
    // Null marks a free entry; the record's address is both the search key and the claim on the
    // entry.
    std::atomic<void*> record{nullptr};
    std::atomic<ModuleHost*> host{nullptr};
};
constexpr int kMostLegacyInstances = 256;
LegacyEntry g_legacy[kMostLegacyInstances];

// Answers false when all 256 entries are taken; make() then leaves the module invalid.
bool registerLegacy(void* record, ModuleHost* host) noexcept
{
    for (LegacyEntry& entry : g_legacy) {
        // Set again for each entry, because a failed exchange overwrites it with the address found
        // there.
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
            // The host goes first: clearing the record frees the entry, and a host cleared after
            // that could wipe the one a new owner had just stored.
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

uint32_t bitsOf(float sample) { return std::bit_cast<uint32_t>(sample); }

}  // namespace

ModuleHost::ModuleHost(const PluginExports& exports) noexcept : m_exports(exports)
{
    // An older-generation export decides the generation, even when the newer exports are present
    // too.
    m_legacy = exports.legacy_main != nullptr;
    m_generation = m_legacy ? se::host::Generation::Older : se::host::Generation::Newer;
    make();
}

ModuleHost::~ModuleHost() { close(); }

bool ModuleHost::insideModule() noexcept { return ModuleCallScope::inside(); }

bool ModuleHost::valid() const noexcept { return m_record || m_legacyRecord; }
int ModuleHost::pinCount() const noexcept { return m_pinCount; }

const PinProperties* ModuleHost::pin(int declared) const noexcept
{
    return declared >= 0 && declared < m_pinCount ? &m_pins[static_cast<size_t>(declared)].properties : nullptr;
}

// Static, since the module calls it as a plain function: the host is the one constructing on this
// thread, else it is found from the record. The record's first integer tells the generations
// apart, as only the newer record has a handle to read.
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
    return host ? se::host::serveAudioRequest(*host, opcode, index, value, pointer) : 0;
}

// Makes the record, then reads the pins. On a remake m_pinCount is still that of the previous
// instance, which keeps the stored numbers and texts instead of the defaults.
bool ModuleHost::make() noexcept
{
    t_constructing = this;
    if (m_legacy) {
        LegacyModuleRecord* record = m_exports.legacy_main(&ModuleHost::hostCallback);
        // Registration comes last, so a record that fails an earlier check takes no table entry.
        if (record && record->magic == LegacyRecordMagic && record->dispatcher && record->process &&
            registerLegacy(record, this))
            m_legacyRecord = record;
    } else if (m_exports.make_module) {
        auto* record =
            static_cast<ModuleRecord*>(m_exports.make_module(0, MakeAudioModule, &ModuleHost::hostCallback, this));
        if (record && record->magic == ModuleRecordMagic && record->dispatcher && record->object) m_record = record;
    }
    // Cleared before the pins are read: from here on requests find their host through the record.
    t_constructing = nullptr;
    if (!valid()) return false;

    // Pins as the module answers them, until the first it does not.
    const bool previous_count = m_pinCount > 0;
    // The row callback returns nothing that could stop the reading, so a failed allocation is kept
    // here; later rows are skipped and the instance is closed after the loop.
    bool out_of_memory = false;
    m_slotCount = 0;
    m_audioInputCount = m_audioOutputCount = 0;
    auto dispatcher = [this](int32_t opcode, int32_t index, int32_t value, void* pointer) {
        return dispatch(opcode, index, value, pointer);
    };
    const int count = se::host::readPinRows(m_generation, kMostPins, dispatcher, [&](int n, const PinProperties& properties,
                                                                                     int32_t slot) {
        if (out_of_memory) return;
        Pin& pin = m_pins[static_cast<size_t>(n)];
        pin.properties = properties;
        pin.slot = slot;
        // The last slot seen sets the count, so slots are taken to rise with pin order; pins at -1
        // leave it alone.
        if (slot >= 0) m_slotCount = slot + 1;
        // The order of these lists is the meaning of k in process(): inputs[k] belongs to the k-th
        // entry.
        if (properties.data_type == PinAudio && pin.slot >= 0) {
            if (properties.direction == PinOutput)
                m_audioOutputs[static_cast<size_t>(m_audioOutputCount++)] = static_cast<int16_t>(n);
            else
                m_audioInputs[static_cast<size_t>(m_audioInputCount++)] = static_cast<int16_t>(n);
        }
        // Buffers that exist from an earlier instance are kept, along with the staged text in
        // them.
        if (properties.data_type == PinText && !pin.text) {
            pin.text.reset(new (std::nothrow) char[kTextCapacity]);
            pin.staged.reset(new (std::nothrow) char[kTextCapacity]);
            if (!pin.text || !pin.staged) {
                out_of_memory = true;
                return;
            }
            pin.text[0] = pin.staged[0] = '\0';
            pin.staged_length = 0;
        }
        if (!previous_count) {
            // A new instance starts from the declared defaults.
            const char* text = properties.default_value;
            if (properties.data_type == PinText) {
                if (text) setText(n, text);
            } else if (properties.data_type != PinAudio && text) {
                char* end = nullptr;
                const double number = std::strtod(text, &end);
                // "0.5" gives 0.5; text with no number at its start, or one that is not finite,
                // gives 0.
                pin.number = end != text && std::isfinite(number) ? static_cast<float>(number) : 0.0f;
            }
        }
    });
    // Stored values are matched to pins by index alone, so a remade module with another pin count
    // cannot take them over.
    if (out_of_memory || (previous_count && count != m_pinCount)) {
        close();
        return false;
    }
    m_pinCount = count;
    return true;
}

// Can be called again without effect. The pins keep their values, which a remake relies on.
void ModuleHost::close() noexcept
{
    if (m_record) {
        dispatch(AudioClose);
        m_record = nullptr;
    }
    if (m_legacyRecord) {
        // Sent while the record is still registered, because requests made during the close are
        // looked up in the table.
        dispatch(LegacyClose);
        unregisterLegacy(m_legacyRecord);
        m_legacyRecord = nullptr;
    }
    m_process = nullptr;
    m_opened = false;
}

// The scope restores the floating-point mode after the call; with no record the answer is 0.
se_answer ModuleHost::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) noexcept
{
    ModuleCallScope scope;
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
        // On an Enum pin 40000 becomes 32767 and NaN becomes 0. The wider limit, 2147483520, is
        // the largest float below 2^31, so the later conversion to int32_t cannot overflow.
        value = std::isfinite(value) ? std::fmin(std::fmax(std::nearbyint(value), -limit - 1.0f), limit) : 0.0f;
    }
    // Bits are compared so that a repeated NaN counts as unchanged, while a change from +0 to -0
    // is still delivered.
    if (bitsOf(pin.number) == bitsOf(value)) return;
    pin.number = value;
    // An audio pin needs no event: watchInput() passes its number to fill() as the offset on every
    // chunk.
    if (pin.properties.data_type != PinAudio) pin.changed = true;
}

float ModuleHost::value(int declared) const noexcept
{
    return declared >= 0 && declared < m_pinCount ? m_pins[static_cast<size_t>(declared)].number : 0.0f;
}

void ModuleHost::setAlwaysStreaming(int declared) noexcept
{
    if (declared < 0 || declared >= m_pinCount) return;
    // Outlasts a reopening, since InputWatch::reset() leaves this setting alone.
    m_pins[static_cast<size_t>(declared)].watch.setAlwaysStreaming();
}

bool ModuleHost::setText(int declared, std::string_view text) noexcept
{
    if (declared < 0 || declared >= m_pinCount) return false;
    Pin& pin = m_pins[static_cast<size_t>(declared)];
    // The longest text is 16383 bytes, which leaves room for the closing zero.
    if (pin.properties.data_type != PinText || !pin.staged || text.size() >= kTextCapacity) return false;
    // Written to the staged copy because the module may hold a pointer to the other one, which
    // changes only when the value is delivered.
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
    // The latest text set, delivered or not; the view points into the pin's buffer, so the next
    // setText() changes what it shows.
    return pin.staged ? std::string_view(pin.staged.get(), pin.staged_length) : std::string_view();
}

bool ModuleHost::activate(float sample_rate, int32_t max_frames) noexcept
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate) || max_frames <= 0) return false;
    // Compared after the cap: going from 6000 to 5000 frames gives 4096 both times, and the open
    // module is kept.
    const int32_t block = std::min(max_frames, kMostBlockFrames);
    if (m_opened && (sample_rate != m_sampleRate || block != m_blockFrames)) {
        // The module reads its rate and block size at open: it is made anew.
        close();
        if (!make()) return false;
        for (int n = 0; n < m_pinCount; ++n) m_pins[static_cast<size_t>(n)].changed = true;
    }
    if (!valid()) return false;
    // Same rate and block size: buffers, clock and sleep state carry on untouched.
    if (m_opened) return true;

    m_sampleRate = sample_rate;
    m_blockFrames = block;
    const size_t samples = static_cast<size_t>(m_slotCount) * static_cast<size_t>(block);
    // Zeroed, one block per slot: 3 slots of 512 frames take 1536 floats. A module without slots
    // still gets one.
    m_buffers.reset(new (std::nothrow) float[samples == 0 ? 1 : samples]());
    if (!m_buffers) return false;
    for (int n = 0; n < m_pinCount; ++n) {
        Pin& pin = m_pins[static_cast<size_t>(n)];
        // The buffers are new, so what the watch knew of their contents no longer holds.
        pin.watch.reset();
        // The module's own variables hold its buffers' addresses.
        if (pin.properties.data_type == PinAudio && pin.properties.variable && pin.slot >= 0)
            *static_cast<float**>(pin.properties.variable) = slotBuffer(pin.slot);
        // Every value is written before open, so that open reads the patch's values.
        if (pin.properties.data_type != PinAudio) writeVariable(pin);
    }
    m_lastOutput.fill(0.0f);
    m_time = m_clock = 0;
    // Makes the next chunk report every input pin that has a slot, changed or not.
    m_started = false;
    m_sleep.reset();
    // Only stretch() uses this pointer; the older generation's process is called through its
    // record.
    if (!m_legacy) m_process = m_record->process;
    se::host::openModule(m_generation, sample_rate, block,
                         [this](int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
                             return dispatch(opcode, index, value, pointer, opt);
                         });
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
    // With blocks of 512 frames, slot 2 starts at sample 1024.
    return m_buffers.get() + static_cast<size_t>(slot) * static_cast<size_t>(m_blockFrames);
}

void ModuleHost::textWanted(int32_t index)
{
    // The older generation asks for a Text pin's value when it handles its event.
    if (!m_legacy || index < 0 || index >= m_pinCount) return;
    Pin& pin = m_pins[static_cast<size_t>(index)];
    // Hands out the delivered copy, which queueLegacy() fills before it queues the event, not the
    // staged one.
    if (pin.properties.data_type == PinText && pin.properties.variable && pin.text)
        *static_cast<const char**>(pin.properties.variable) = pin.text.get();
}

void ModuleHost::processChanged()
{
    // stretch() calls the cached pointer, so a module that swaps its process function takes effect
    // from the next stretch.
    if (m_record) m_process = m_record->process;
}

}  // namespace adapter
