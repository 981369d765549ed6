// A plain reading of the envelope generator, one step a sample, written from the rule
// and not from the plug-in's code: the parameter text read with the C library's own
// strtod and strtoll, the routines, the status reports, the sleep requests and the
// routine switches logged as the host would see them. The differential test holds the
// real plug-in to it.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/scripted_host.h"

namespace reference {

using test_support::HostCall;

class Envelope {
public:
    enum class Routine { Envelope, Idle };
    static constexpr int kStages = 8;

    // Requests go into `log`; the sample clock is read from `clock`.
    Envelope(std::vector<HostCall>& log, const uint32_t& clock) : m_log(log), m_clock(clock) {}

    // The variables the host writes before it reports a change.
    const float* gate_in = nullptr;
    float* env_out = nullptr;
    int16_t sustain_stage = 2;
    int16_t end_stage = 3;
    int16_t invert = 0;
    int16_t amp_mod = 0;
    const char* env_params = nullptr;

    void setBlockSize(int32_t frames) { m_blockSize = frames; }

    void open(int32_t pin_count)
    {
        switchTo(Routine::Envelope);
        // Slots past the seventh stay empty, yet they exist and take status events.
        m_slots = pin_count <= 0 ? 0 : pin_count;
        m_status.assign(static_cast<size_t>(m_slots), 0);
        for (int i = 0; i < kStages; ++i) {
            stage_level[i] = 0.0f;
            stage_rate[i] = 0.0f;
            hold_count[i] = 0;
        }
    }

    // A status event for pin slot `slot`.
    void statusEvent(int32_t slot, int32_t status)
    {
        if (slot < 0 || slot >= m_slots) return;
        m_status[slot] = status;
        pinStatusChanged(slot);
        if (status == 1) m_status[slot] = 0;
    }

    // The host calls the routine in force.
    void process(int32_t start, int32_t count)
    {
        if (routine == Routine::Envelope)
            process_envelope(start, count);
        else
            process_idle(start, count);
    }

    Routine routine = Routine::Envelope;

private:
    bool hasSlot(int32_t slot) const { return slot < m_slots; }
    int32_t clock() const { return static_cast<int32_t>(m_clock); }

    void switchTo(Routine r)
    {
        if (r == routine && m_opened) return;
        routine = r;
        m_opened = true;
        m_log.push_back({22, 0, 0, 0, 0.0f});
    }

    void sendOutputStatus(int32_t time, int32_t status)
    {
        if (hasSlot(5)) m_log.push_back({0, 5, status, static_cast<intptr_t>(time), 0.0f});
    }

    // A double as the float the C library's conversion gives, beyond the float range too.
    static float toFloat(double d)
    {
        if (std::isnan(d) || std::fabs(d) <= FLT_MAX) return static_cast<float>(d);
        const float limit = std::fabs(d) < 0x1.ffffffp127 ? FLT_MAX : INFINITY;
        return d < 0 ? -limit : limit;
    }

    static double atof(std::string_view text)
    {
        const std::string copy(text);
        char* end = nullptr;
        const double value = std::strtod(copy.c_str(), &end);
        return end == copy.c_str() ? 0.0 : value;  // nothing converted: zero
    }

    static int32_t atoi(std::string_view text)
    {
        const std::string copy(text);
        const long long value = std::strtoll(copy.c_str(), nullptr, 10);
        return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
    }

    void readParameterText(std::string_view text)
    {
        size_t p = 0;
        for (int i = 0; i < kStages; ++i) {
            const size_t first = text.find(',', p);
            if (first == std::string_view::npos) return;
            stage_level[i] = toFloat(atof(text.substr(p, first - p)));
            const size_t second = text.find(',', first + 1);
            if (second == std::string_view::npos) return;
            const std::string_view value = text.substr(first + 1, second - first - 1);
            if (i > 0 && stage_level[i - 1] == stage_level[i]) {
                stage_rate[i] = 0.0f;
                hold_count[i] = atoi(value);
            } else {
                stage_rate[i] = toFloat(atof(value));
            }
            p = second + 1;
        }
    }

    void pinStatusChanged(int32_t slot)
    {
        if (slot == 6 && env_params) readParameterText(env_params);
        const int32_t gate_status = m_slots > 0 ? m_status[0] : 0;
        switchTo(gate_status >= 2 || running ? Routine::Envelope : Routine::Idle);
        sendOutputStatus(clock(), running ? 2 : (gate_status >= 2 ? gate_status : 1));
    }

    // The plug-in's reading of stage pins outside the tables: an end stage is taken as
    // the nearest stage, a sustain stage outside 0..7 as none.
    int32_t endStage() const { return end_stage < 0 ? 0 : (end_stage > 7 ? 7 : end_stage); }
    int32_t sustainStage() const { return sustain_stage >= 0 && sustain_stage <= 7 ? sustain_stage : 8; }

    static int32_t minusOne(int32_t v) { return v == INT32_MIN ? v : v - 1; }

    void process_envelope(int32_t start, int32_t count)
    {
        if (!gate_in || !env_out) return;
        for (int32_t k = 0; k < count; ++k) env_out[start + k] = sample(gate_in[start + k], k);
    }

    float sample(float g, int32_t k)
    {
        const int32_t sustain = sustainStage(), end = endStage();
        // 1. Start.
        if (!(prev_gate > 0.0f) && g > 0.0f) {
            idle_countdown = 0;
            stage = 0;
            if (stage_rate[0] == 0.0f) level = stage_level[0];
            running = true;
            sendOutputStatus(static_cast<int32_t>(m_clock + static_cast<uint32_t>(k)), 2);
        }
        // 2. Release.
        else if (prev_gate > 0.0f && g == 0.0f) {
            stage = sustain < end ? sustain + 1 : end;
            if (stage_rate[stage] == 0.0f) level = stage_level[stage];
        }
        // 3.
        prev_gate = g;
        // 4. Running.
        if (running) {
            hold_counter = minusOne(hold_counter);
            const float r = stage_rate[stage];
            const float target = stage_level[stage];
            const bool complete = (r > 0 && level >= target) || (r < 0 && level <= target) ||
                                  (r == 0 && stage != sustain && hold_counter < 0);
            float increment = r;
            if (complete) {
                level = target;
                if (stage == sustain) {
                    increment = 0.0f;
                } else {
                    stage = stage + 1;
                    if (stage <= 7) {
                        hold_counter = hold_count[stage];
                        if (stage_rate[stage] == 0.0f) level = stage_level[stage];
                        increment = stage_rate[stage];
                    }
                    if (stage > end) {
                        running = false;
                        level = stage_level[end];
                        idle_countdown = m_blockSize;
                    }
                }
            }
            if (running) {
                const float out = invert != 0 ? 1.0f - level : level;
                level = level + increment;
                return out;
            }
        }
        // 5. Not running.
        if (amp_mod == 0) level = 0.0f;
        const float out = level;
        idle_countdown = minusOne(idle_countdown);
        if (idle_countdown <= 0) switchTo(Routine::Idle);
        return out;
    }

    void process_idle(int32_t start, int32_t count)
    {
        process_envelope(start, count);
        if (running) {
            switchTo(Routine::Envelope);
            return;
        }
        if (idle_countdown > 0) return;
        sendOutputStatus(clock(), 1);
        m_log.push_back({10, 0, 0, 0, 0.0f});
    }

    std::vector<HostCall>& m_log;
    const uint32_t& m_clock;
    int32_t m_blockSize = 1024;
    int32_t m_slots = 0;
    std::vector<int32_t> m_status;  // per slot
    bool m_opened = false;

    float stage_level[kStages] = {};
    float stage_rate[kStages] = {};
    int32_t hold_count[kStages] = {};
    int32_t hold_counter = 0;
    float prev_gate = 0.0f;
    float level = 0.0f;
    int32_t stage = 0;
    int32_t idle_countdown = 0;
    bool running = false;
};

}  // namespace reference
