// What every driven audio module offers the tools, whichever interface it has.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modhost/library.h"
#include "modhost/pins.h"
#include "modhost/sources.h"

namespace modhost {

struct StatusReport {
    int32_t slot;
    int32_t status;
    int32_t time;
    bool operator==(const StatusReport&) const = default;
};

struct RunStats {
    int64_t frames = 0;
    int64_t process_calls = 0;
    int64_t stretches = 0;        // pieces of blocks between events, asleep or not
    int64_t frames_asleep = 0;
    int64_t sleep_requests = 0;
    int64_t process_changes = 0;  // host opcode 22
    int64_t events = 0;
};

// Takes what a module produces a block at a time, in place of the host collecting it,
// so that a render of any length keeps the same memory.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // One block of an audio output pin, valid until the module runs again.
    virtual void block(int declared, std::span<const float> samples) = 0;
    // A status the module reported for one of its slots (host opcode 0), at a frame.
    virtual void status(int32_t slot, int32_t status, int64_t frame) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    // Before open.
    virtual void setSampleRate(float rate) = 0;
    virtual void setBlockSize(int32_t frames) = 0;
    virtual void open() = 0;

    virtual const std::vector<PinInfo>& pins() const = 0;
    int findPin(std::string_view name) const { return findPinByName(pins(), name); }
    virtual float sampleRate() const = 0;
    virtual int32_t blockSize() const = 0;

    virtual const PinValue& pinValue(int declared) const = 0;
    // A change written into the module and reported to it at the present time.
    virtual void setPinValue(int declared, const PinValue& value) = 0;
    // A change at a later frame.
    virtual void schedulePinValue(int64_t frame, int declared, const PinValue& value) = 0;
    // Feeds an audio input pin.
    virtual void setSource(int declared, std::unique_ptr<Source> source) = 0;
    // A status for an input at a frame, as a host reports it when the output that feeds
    // the input reports one: the module learns that its input streams, or changed once.
    virtual void setInputStatus(int declared, int32_t status, int64_t frame) = 0;

    // Produces the next `frames` frames; each output pin's samples are appended to
    // output(declared), and status reports to statusReports(), unless a sink takes them.
    virtual void run(int64_t frames) = 0;
    // Blocks and status reports go to the sink (not owned) from now on; null collects
    // them again.
    virtual void setOutputSink(OutputSink* sink) = 0;
    virtual const std::vector<float>& output(int declared) const = 0;
    virtual void clearOutputs() = 0;

    virtual int64_t now() const = 0;
    virtual bool asleep() const = 0;
    virtual const RunStats& stats() const = 0;
    virtual const std::vector<StatusReport>& statusReports() const = 0;

    // Extra labelled facts for `modhost info` (the legacy interface's properties).
    virtual std::vector<std::pair<std::string, std::string>> describe() const { return {}; }
};

}  // namespace modhost
