// Fast Modulation as the rule reads, one sample at a time. The plug-in installs the
// faster form (fast_modulation.cpp); this one is built only into biquad_rule, which the
// differential test and the benchmarks link to compare the two.
#include "biquad/biquad_module.h"
#include "biquad/control_words.h"

namespace biquad {

void Module::fastModulationRule(int32_t start, int32_t count, bool volts)
{
    // The design word covers the whole call, the filter arithmetic included.
    platform::ScopedControlWord mode(design_control_word(), saved_control_word());
    for (int32_t k = start; k < start + count; ++k) {
        if (parametersChanged(k)) redesign(k, volts);
        output_buffer[k] = biquad_step(m_coefficients, m_state, input_buffer[k]);
    }
}

}  // namespace biquad
