// The floating-point control word of the calling thread: exception masks, rounding and
// (x87) precision control. The filter masks every exception at open and keeps that
// word; its designs run under the same word set to round toward zero.
#pragma once

#include <cstdint>

namespace platform {

// The control bits only: the status flags stay the thread's own whatever is written.
struct ControlWord {
    uint16_t sse = 0;  // MXCSR bits 6-15: masks, rounding, flush-to-zero, denormals-are-zero
    uint16_t x87 = 0;  // the x87 control word; 0 where the arithmetic does not use the x87 unit
    friend bool operator==(const ControlWord&, const ControlWord&) = default;
};

ControlWord readControlWord() noexcept;
void writeControlWord(ControlWord word) noexcept;
// Masks all six exceptions on the calling thread and answers the word now in force.
ControlWord maskAllExceptions() noexcept;
// `word` with all six exceptions masked and rounding toward zero, precision unchanged.
ControlWord truncatingWord(ControlWord word) noexcept;

// Installs `inside` for its lifetime and `after` when it ends.
class ScopedControlWord {
public:
    ScopedControlWord(ControlWord inside, ControlWord after) noexcept : m_after(after) { writeControlWord(inside); }
    ~ScopedControlWord() noexcept { writeControlWord(m_after); }
    ScopedControlWord(const ScopedControlWord&) = delete;
    ScopedControlWord& operator=(const ScopedControlWord&) = delete;

private:
    ControlWord m_after;
};

// The calling thread's mode, for tests and diagnostics.
enum class Rounding { Nearest, Down, Up, TowardZero };
Rounding currentRounding() noexcept;
// True when the SSE unit (and on 32-bit x86 the x87 unit) masks all six exceptions;
// false where there is no such unit.
bool allExceptionsMasked() noexcept;

}  // namespace platform
