// What a module is told of one audio input, watched over the chunks the DAW's blocks are
// cut into: a value that holds for at least kHeldFrames is reported once where it changes,
// as a note gate or a knob arrives; a value that changes sooner streams, until it holds
// that long again. [processing] Nothing here allocates.
#pragma once

#include <cstdint>

#include "formats/adapter/change_list.h"

namespace adapter {

class InputWatch {
public:
    // An input whose value holds this long between changes is reported as changing once at
    // each change; one that changes more often streams.
    static constexpr int32_t kHeldFrames = 32;

    // [set-up] The input is reported as streaming throughout, whatever its samples hold.
    void setAlwaysStreaming() noexcept { m_alwaysStreams = true; }
    // [set-up] At open: nothing has been told yet.
    void reset() noexcept
    {
        m_reported = m_streaming = false;
        m_filled = 0;
    }
    bool streaming() const noexcept { return m_streaming; }

    // Copies a port's samples (null: silence) with `offset` added into the module's
    // buffer; true when every sample is the held value. A held input whose buffer already
    // holds its value is not copied again.
    bool fill(float* buffer, const float* samples, float offset, int32_t frames) noexcept;

    // Adds to `changes` what the module is told of the input over the chunk just filled,
    // `held_throughout` as fill() answered. A chunk too short to tell keeps what the module
    // was last told.
    void scan(const float* samples, int32_t frames, bool held_throughout, int declared, ChangeList& changes) noexcept;

private:
    bool m_alwaysStreams = false;
    bool m_reported = false;    // the module has been told of the input since open
    bool m_streaming = false;   // what it was last told
    uint32_t m_heldBits = 0;    // the held sample while not streaming
    int32_t m_filled = 0;       // frames from the buffer's start known to hold m_heldBits
};

}  // namespace adapter
