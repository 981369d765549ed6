// The one scripted host for tests and benchmarks that drive a plug-in's records
// themselves, without the substitute host in between: it answers the pin count, the
// sample clock and block buffers by slot (or a test's own answers), and logs every
// request. One host is current at a time; its callback serves every record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "framework/se_abi.h"

namespace test_support {

struct HostCall {
    int32_t opcode;
    int32_t index;
    int32_t value;
    intptr_t pointer;
    float opt;

    bool operator==(const HostCall&) const = default;
};

class ScriptedHost {
public:
    ScriptedHost() { makeCurrent(); }
    ~ScriptedHost()
    {
        if (s_current == this) s_current = nullptr;
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    void makeCurrent() { s_current = this; }

    static se_answer SE_CALL callback(void*, int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
    {
        ScriptedHost* host = s_current;
        if (!host) return 0;
        if (host->log) host->calls.push_back({opcode, index, value, reinterpret_cast<intptr_t>(pointer), opt});
        if (host->answer) {
            if (const std::optional<se_answer> special = host->answer(opcode, index, value, pointer)) return *special;
        }
        switch (opcode) {
        case AudioHostSampleClock: return static_cast<se_answer>(static_cast<int32_t>(host->clock));
        case AudioHostPinCount: return host->pin_count;
        case AudioHostPinBuffer:
            return index >= 0 && static_cast<size_t>(index) < host->buffers.size()
                       ? reinterpret_cast<se_answer>(host->buffers[static_cast<size_t>(index)].data())
                       : 0;
        default: return 0;
        }
    }

    size_t count(int32_t opcode) const
    {
        size_t n = 0;
        for (const HostCall& call : calls) n += call.opcode == opcode;
        return n;
    }

    int32_t pin_count = 0;                    // host opcode 14
    uint32_t clock = 0;                       // host opcode 3
    std::vector<std::vector<float>> buffers;  // host opcode 7, by slot
    bool log = true;                          // benchmarks turn the log off
    std::vector<HostCall> calls;
    // A test's own answers, asked first; no answer falls back to the ones above.
    std::function<std::optional<se_answer>(int32_t opcode, int32_t index, int32_t value, void* pointer)> answer;

private:
    static inline ScriptedHost* s_current = nullptr;
};

}  // namespace test_support
