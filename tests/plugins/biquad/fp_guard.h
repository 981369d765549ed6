// A scope under the filter's design word: the thread's own word with every exception
// masked and rounding toward zero; the thread's word again when the scope ends.
#pragma once

#include "platform/fp_mode.h"

namespace biquad_test {

class Truncating {
public:
    Truncating() : m_scope(platform::truncatingWord(platform::readControlWord()), platform::readControlWord()) {}

private:
    platform::ScopedControlWord m_scope;
};

}  // namespace biquad_test
