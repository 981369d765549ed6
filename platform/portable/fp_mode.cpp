// Used by both targets. The C library's fesetround is not enough under the Windows
// runtime: it leaves the SSE unit, which does all our float arithmetic, rounding to
// nearest. So the control word is MXCSR, written here directly, and on 32-bit x86 the
// x87 word as well (float results pass through it on return from calls there).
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
constexpr uint32_t kSseStatusFlags = 0x003F;     // bits 0-5, sticky; never part of the word
constexpr uint16_t kSseExceptionMasks = 0x1F80;  // bits 7-12
constexpr uint16_t kSseRoundingBits = 0x6000;    // bits 13-14; both set: toward zero
constexpr uint16_t kX87ExceptionMasks = 0x003F;
constexpr uint16_t kX87RoundingBits = 0x0C00;    // bits 10-11; both set: toward zero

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

ControlWord readControlWord() noexcept
{
    ControlWord word;
#if PLATFORM_FP_X86
    word.sse = static_cast<uint16_t>(_mm_getcsr() & ~kSseStatusFlags);
#if defined(__i386__)
    word.x87 = readX87();
#endif
#else
    word.sse = static_cast<uint16_t>(std::fegetround());
#endif
    return word;
}

void writeControlWord(ControlWord word) noexcept
{
#if PLATFORM_FP_X86
#if defined(__i386__)
    writeX87(word.x87);
#endif
    _mm_setcsr((_mm_getcsr() & kSseStatusFlags) | (word.sse & ~kSseStatusFlags));
#else
    std::fesetround(word.sse);
#endif
}

ControlWord maskAllExceptions() noexcept
{
    ControlWord word = readControlWord();
#if PLATFORM_FP_X86
    word.sse |= kSseExceptionMasks;
#if defined(__i386__)
    word.x87 |= kX87ExceptionMasks;
#endif
    writeControlWord(word);
#endif
    return word;
}

ControlWord truncatingWord(ControlWord word) noexcept
{
#if PLATFORM_FP_X86
    word.sse |= kSseExceptionMasks | kSseRoundingBits;
#if defined(__i386__)
    word.x87 |= kX87ExceptionMasks | kX87RoundingBits;
#endif
#else
    word.sse = FE_TOWARDZERO;
#endif
    return word;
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
    const ControlWord word = readControlWord();
    bool masked = (word.sse & kSseExceptionMasks) == kSseExceptionMasks;
#if defined(__i386__)
    masked = masked && (word.x87 & kX87ExceptionMasks) == kX87ExceptionMasks;
#endif
    return masked;
#else
    return false;
#endif
}

}  // namespace platform
