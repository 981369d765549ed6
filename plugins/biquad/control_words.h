// The filter's two floating-point control words: one copy for the whole library,
// written by every open, read by the processing operations of every instance.
#pragma once

#include "platform/fp_mode.h"

namespace biquad {

// [open] Masks all six exceptions on the calling thread and keeps the word now in
// force as saved_control_word: from then on overflows give infinities and invalid
// operations NaN instead of a trap, whatever mode the host's thread had.
void saveControlWordAtOpen() noexcept;

// The word in force at the last open, after masking. [processing] A designing
// operation leaves it in force when it returns.
platform::ControlWord saved_control_word() noexcept;
// saved_control_word with every exception masked and rounding toward zero: the word of
// conversions and designs, under which every table position truncates.
platform::ControlWord design_control_word() noexcept;

}  // namespace biquad
