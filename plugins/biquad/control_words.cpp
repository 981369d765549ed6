#include "biquad/control_words.h"

#include <atomic>

namespace biquad {
namespace {

// Instances may be opened on several threads: one word, read and written whole, its
// two halves packed in 32 bits. Until the first open it is an all-masked,
// round-to-nearest word (no operation runs before).
constexpr uint32_t pack(platform::ControlWord word) { return word.sse | static_cast<uint32_t>(word.x87) << 16; }
constexpr platform::ControlWord unpack(uint32_t bits)
{
    return {static_cast<uint16_t>(bits & 0xFFFFu), static_cast<uint16_t>(bits >> 16)};
}

std::atomic<uint32_t> g_saved{pack({0x1F80, 0x037F})};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

}  // namespace

void saveControlWordAtOpen() noexcept { g_saved.store(pack(platform::maskAllExceptions()), std::memory_order_relaxed); }

platform::ControlWord saved_control_word() noexcept { return unpack(g_saved.load(std::memory_order_relaxed)); }

platform::ControlWord design_control_word() noexcept { return platform::truncatingWord(saved_control_word()); }

}  // namespace biquad
