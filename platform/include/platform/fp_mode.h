// The floating-point mode of the filter design: every exception masked and rounding
// toward zero, entered and left on the calling thread only.
#pragma once

#include <cstdint>

namespace platform {

// While a guard lives, the calling thread's floating-point unit masks all exceptions and
// rounds toward zero; its destructor restores exactly the mode that thread had before.
// Nothing is shared between threads or instances.
class DesignFpMode {
public:
    DesignFpMode() noexcept;
    ~DesignFpMode() noexcept;
    DesignFpMode(const DesignFpMode&) = delete;
    DesignFpMode& operator=(const DesignFpMode&) = delete;

private:
    uint32_t m_savedSse = 0;  // MXCSR before the guard
    uint16_t m_savedX87 = 0;  // x87 control word before the guard (32-bit x86 only)
};

// The calling thread's mode, for tests and diagnostics.
enum class Rounding { Nearest, Down, Up, TowardZero };
Rounding currentRounding() noexcept;
// True when the SSE unit masks all six exceptions (false where there is none).
bool allExceptionsMasked() noexcept;

}  // namespace platform
