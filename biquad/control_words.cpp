#include "control_words.h"

#include <atomic>

namespace biquad {
namespace {

// Instances may be opened on several threads: one word, read and written whole. Until
// the first open it is an all-masked, round-to-nearest word (no operation runs before).
std::atomic<platform::ControlWord> g_saved{platform::ControlWord{0x1F80, 0x037F}};
static_assert(std::atomic<platform::ControlWord>::is_always_lock_free);

}  // namespace

void saveControlWordAtOpen() noexcept { g_saved.store(platform::maskAllExceptions(), std::memory_order_relaxed); }

platform::ControlWord saved_control_word() noexcept { return g_saved.load(std::memory_order_relaxed); }

platform::ControlWord design_control_word() noexcept { return platform::truncatingWord(saved_control_word()); }

}  // namespace biquad
