// Used by both targets. The C library's fesetround is not enough under the Windows
// runtime: it leaves the SSE unit, which does all our float arithmetic, rounding to
// nearest. So the guard writes MXCSR itself, and the x87 word as well on 32-bit x86.
// The entries are out of line on purpose: a call is a barrier the compiler will not
// move the guarded arithmetic across.
#include "platform/fp_mode.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define PLATFORM_FP_X86 1
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace platform {
namespace {

#if PLATFORM_FP_X86
constexpr uint32_t kSseExceptionMasks = 0x1F80;  // bits 7-12
constexpr uint32_t kSseRoundingBits = 0x6000;    // bits 13-14; both set: toward zero
constexpr uint16_t kX87MasksAndRounding = 0x0C3F;  // six masks, rounding control 11

#if defined(__i386__)
uint16_t readX87() noexcept
{
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}
void writeX87(uint16_t word) noexcept { __asm__ __volatile__("fldcw %0" : : "m"(word)); }
#endif
#endif

}  // namespace

DesignFpMode::DesignFpMode() noexcept
{
#if PLATFORM_FP_X86
    m_savedSse = _mm_getcsr();
    _mm_setcsr(m_savedSse | kSseExceptionMasks | kSseRoundingBits);
#if defined(__i386__)
    m_savedX87 = readX87();
    writeX87(static_cast<uint16_t>(m_savedX87 | kX87MasksAndRounding));
#endif
#else
    m_savedSse = static_cast<uint32_t>(std::fegetround());
    std::fesetround(FE_TOWARDZERO);
#endif
}

DesignFpMode::~DesignFpMode() noexcept
{
#if PLATFORM_FP_X86
#if defined(__i386__)
    writeX87(m_savedX87);
#endif
    _mm_setcsr(m_savedSse);
#else
    std::fesetround(static_cast<int>(m_savedSse));
#endif
}

Rounding currentRounding() noexcept
{
#if PLATFORM_FP_X86
    switch ((_mm_getcsr() >> 13) & 3u) {
    case 0: return Rounding::Nearest;
    case 1: return Rounding::Down;
    case 2: return Rounding::Up;
    default: return Rounding::TowardZero;
    }
#else
    switch (std::fegetround()) {
    case FE_DOWNWARD: return Rounding::Down;
    case FE_UPWARD: return Rounding::Up;
    case FE_TOWARDZERO: return Rounding::TowardZero;
    default: return Rounding::Nearest;
    }
#endif
}

bool allExceptionsMasked() noexcept
{
#if PLATFORM_FP_X86
    return (_mm_getcsr() & kSseExceptionMasks) == kSseExceptionMasks;
#else
    return false;
#endif
}

}  // namespace platform
