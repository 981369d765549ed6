#include "modhost/driven_module.h"

#include <algorithm>

namespace modhost {
namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// More pins than any plug-in declares: a module that never answers 0 is cut off here.
constexpr int32_t kMostPins = 4096;

}  // namespace

se_answer DrivenModule::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float)
{
    return se::host::serveAudioRequest(*this, opcode, index, value, pointer);
}

void DrivenModule::readPinList(se::host::Generation generation)
{
    auto dispatcher = [this](int32_t opcode, int32_t index, int32_t value, void* pointer) {
        return dispatch(opcode, index, value, pointer);
    };
    se::host::readPinRows(generation, kMostPins, dispatcher, [this](int n, const PinProperties& properties, int32_t slot) {
        PinInfo pin;
        pin.declared = n;
        pin.slot = slot;
        if (slot >= 0) m_slotCount = slot + 1;
        pin.direction = properties.direction;
        pin.data_type = properties.data_type;
        pin.flags = properties.flags;
        pin.name = textOf(properties.name);
        pin.has_default = properties.default_value != nullptr;
        pin.default_value = textOf(properties.default_value);
        pin.list = textOf(properties.list);
        pin.variable = properties.variable;
        // A pin without a declared default keeps what the module's constructor put in its
        // variable, as a host that reads it first would.
        m_values.push_back(pin.has_default || pin.data_type == PinAudio ? defaultPinValue(pin) : readPinVariable(pin));
        m_variableText.emplace_back();
        m_sources.emplace_back();
        m_outputs.emplace_back();
        m_pins.push_back(std::move(pin));
    });
}

void DrivenModule::setBlockSize(int32_t frames)
{
    // Buffers are handed out at open; the size stays fixed from then on.
    if (!m_opened && frames > 0) m_blockSize = frames;
}

void DrivenModule::allocateBuffers(int32_t slot_count)
{
    m_buffers.assign(static_cast<size_t>(slot_count), {});
    m_feedsListed = false;
    m_lastOutput.assign(static_cast<size_t>(slot_count), 0.0f);
    m_audioOutputs.clear();
    for (const PinInfo& pin : m_pins) {
        if (pin.slot < 0 || pin.slot >= slot_count || pin.data_type != PinAudio) continue;
        auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
        buffer.assign(static_cast<size_t>(m_blockSize), 0.0f);
        // The module's own variables hold the buffer addresses.
        if (pin.variable) *static_cast<float**>(pin.variable) = buffer.data();
        if (pin.direction == PinOutput) m_audioOutputs.push_back(pin.declared);
    }
}

float* DrivenModule::slotBuffer(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_buffers.size() || m_buffers[static_cast<size_t>(slot)].empty())
        return nullptr;
    return m_buffers[static_cast<size_t>(slot)].data();
}

void DrivenModule::setPinValue(int declared, const PinValue& value) { schedulePinValue(m_time, declared, value); }

void DrivenModule::schedulePinValue(int64_t frame, int declared, const PinValue& value)
{
    if (!validPin(declared)) return;
    m_pending.push_back({std::max(frame, m_time), declared, true, value, PinChangedOnce});
}

void DrivenModule::setSource(int declared, std::unique_ptr<Source> source)
{
    if (!validPin(declared) || !source) return;
    m_sources[static_cast<size_t>(declared)] = std::move(source);
    m_feedsListed = false;
    if (m_started) {
        const bool streaming = m_sources[static_cast<size_t>(declared)]->streaming();
        m_pending.push_back({m_time, declared, false, {}, streaming ? PinStreaming : PinChangedOnce});
    }
}

void DrivenModule::setInputStatus(int declared, int32_t status, int64_t frame)
{
    if (!validPin(declared)) return;
    frame = std::max(frame, m_time);
    // Of the statuses an input is given for one frame only the last counts. A module
    // that reports its output once per input event would otherwise hand every module
    // down a chain more events than the one before it.
    for (auto it = m_pending.rbegin(); it != m_pending.rend() && it->frame == frame; ++it) {
        if (it->declared == declared && !it->has_value) {
            it->status = status;
            return;
        }
    }
    m_pending.push_back({frame, declared, false, {}, status});
}

const std::vector<float>& DrivenModule::output(int declared) const
{
    static const std::vector<float> none;
    return validPin(declared) ? m_outputs[static_cast<size_t>(declared)] : none;
}

void DrivenModule::clearOutputs()
{
    for (auto& samples : m_outputs) samples.clear();
}

void DrivenModule::holdOutputs(int32_t offset, int32_t frames)
{
    for (int32_t declared : m_audioOutputs) {
        const auto slot = static_cast<size_t>(m_pins[static_cast<size_t>(declared)].slot);
        auto& buffer = m_buffers[slot];
        std::fill(buffer.begin() + offset, buffer.begin() + offset + frames, m_lastOutput[slot]);
    }
    m_stats.frames_asleep += frames;
}

void DrivenModule::rememberOutputs(int32_t offset, int32_t frames)
{
    for (int32_t declared : m_audioOutputs) {
        const auto slot = static_cast<size_t>(m_pins[static_cast<size_t>(declared)].slot);
        m_lastOutput[slot] = m_buffers[slot][static_cast<size_t>(offset + frames - 1)];
    }
}

void DrivenModule::outputStatus(int32_t slot, int32_t status, int32_t time_stamp)
{
    // The stamp is the low 32 bits of a frame; a sink hears of the frame nearest the
    // present block.
    if (m_sink)
        m_sink->status(slot, status, se::host::frameOfStamp(time_stamp, m_time));
    else
        m_statusReports.push_back({slot, status, time_stamp});
}

void DrivenModule::sleepRequested()
{
    m_sleep.request();
    ++m_stats.sleep_requests;
}

void DrivenModule::afterProcessCall()
{
    bool may_sleep = m_sleep.requested() && m_sleepHonoured;
    for (size_t n = 0; may_sleep && n < m_pins.size(); ++n) {
        const PinInfo& pin = m_pins[n];
        const auto& source = m_sources[n];
        if (pin.slot >= 0 && pin.direction != PinOutput && source && source->streaming()) may_sleep = false;
    }
    m_sleep.afterCall(may_sleep);
}

void DrivenModule::listFeeds()
{
    m_feeds.clear();
    for (const PinInfo& pin : m_pins) {
        Source* source = m_sources[static_cast<size_t>(pin.declared)].get();
        float* buffer = slotBuffer(pin.slot);
        if (source && buffer && pin.data_type == PinAudio)
            m_feeds.push_back({pin.declared, buffer, source, source->heldBetweenEdges(), 0});
    }
    // Kept in their order within each kind, for the changes they report go out in it.
    std::stable_partition(m_feeds.begin(), m_feeds.end(), [](const Feed& feed) { return !feed.is_static; });
    m_streamingFeeds = static_cast<size_t>(
        std::count_if(m_feeds.begin(), m_feeds.end(), [](const Feed& feed) { return !feed.is_static; }));
    m_staticQuietFrom = m_staticQuietUntil = 0;
    m_feedsListed = true;
}

const std::vector<DrivenModule::Pending>& DrivenModule::takeDue(int64_t t0, int64_t t1)
{
    // The changes before t1 leave the pending list in their order; the rest stay.
    m_due.clear();
    if (!m_pending.empty()) {
        size_t kept = 0;
        for (size_t i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i].frame < t1)
                m_due.push_back(std::move(m_pending[i]));
            else if (kept++ != i)
                m_pending[kept - 1] = std::move(m_pending[i]);
        }
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(kept), m_pending.end());
    }

    const int32_t n = static_cast<int32_t>(t1 - t0);
    if (!m_feedsListed) listFeeds();
    for (size_t i = 0; i < m_streamingFeeds; ++i) m_feeds[i].source->fill(t0, m_feeds[i].buffer, n);
    if (t0 < m_staticQuietFrom || t1 > m_staticQuietUntil || n > m_staticSettled) takeStaticChanges(t0, t1);
    // A stable insertion sort: a block holds a few changes, mostly in order already, and
    // it allocates nothing.
    for (size_t i = 1; i < m_due.size(); ++i) {
        for (size_t j = i; j > 0 && m_due[j].frame < m_due[j - 1].frame; --j) std::swap(m_due[j], m_due[j - 1]);
    }
    return m_due;
}

void DrivenModule::takeStaticChanges(int64_t t0, int64_t t1)
{
    const int32_t n = static_cast<int32_t>(t1 - t0);
    m_staticQuietFrom = t1;
    m_staticQuietUntil = INT64_MAX;
    m_staticSettled = INT32_MAX;
    for (size_t i = m_streamingFeeds; i < m_feeds.size(); ++i) {
        Feed& feed = m_feeds[i];
        // A static source reports each change of value, as a note gate arrives. Between
        // changes its buffer keeps the value an earlier block left in it, for the module
        // reads its inputs and never writes them.
        if (t0 < feed.quiet_from || t1 > feed.quiet_until || n > feed.settled_frames) {
            m_edges.clear();
            feed.source->edgesIn(t0 - 1, t1, m_edges);
            feed.quiet_from = t1;
            feed.quiet_until = feed.source->nextEdgeAfter(t1 - 1);
            if (!m_edges.empty() || n > feed.settled_frames) {
                feed.source->fill(t0, feed.buffer, n);
                feed.settled_frames = m_edges.empty() ? n : 0;
                for (int64_t edge : m_edges) {
                    if (edge > 0) m_due.push_back({edge, feed.declared, false, {}, PinChangedOnce});
                }
            }
        }
        m_staticQuietUntil = std::min(m_staticQuietUntil, feed.quiet_until);
        m_staticSettled = std::min(m_staticSettled, feed.settled_frames);
    }
}

void DrivenModule::run(int64_t frames)
{
    if (!m_opened) open();
    if (!m_opened) return;
    if (!m_started) {
        // At the start every input pin the module holds reports its value once, as
        // when a patch loads.
        m_started = true;
        std::vector<Pending> initial;
        for (const PinInfo& pin : m_pins) {
            if (pin.slot < 0 || pin.direction == PinOutput) continue;
            int32_t status = PinChangedOnce;
            if (pin.data_type == PinAudio) {
                auto& source = m_sources[static_cast<size_t>(pin.declared)];
                if (!source) source = makeConstant(m_values[static_cast<size_t>(pin.declared)].real);
                m_feedsListed = false;
                status = source->streaming() ? PinStreaming : PinChangedOnce;
            }
            initial.push_back({m_time, pin.declared, pin.data_type != PinAudio,
                               m_values[static_cast<size_t>(pin.declared)], status});
        }
        m_pending.insert(m_pending.begin(), initial.begin(), initial.end());
    }

    while (frames > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, m_blockSize));
        const int64_t t0 = m_time, t1 = t0 + n;
        produceBlock(t0, n, takeDue(t0, t1));
        for (int32_t declared : m_audioOutputs) {
            const auto& buffer = m_buffers[static_cast<size_t>(m_pins[static_cast<size_t>(declared)].slot)];
            if (m_sink) {
                m_sink->block(declared, std::span<const float>(buffer.data(), static_cast<size_t>(n)));
            } else {
                auto& collected = m_outputs[static_cast<size_t>(declared)];
                collected.insert(collected.end(), buffer.begin(), buffer.begin() + n);
            }
        }
        m_time = t1;
        m_clock = t1;
        m_stats.frames += n;
        frames -= n;
    }
}

}  // namespace modhost
