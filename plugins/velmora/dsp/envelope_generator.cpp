// The rule of one sample: a start or a release on the gate's edge, then the current
// stage moves toward its level or holds, completes, and hands over to the next; past
// the end stage the envelope stops and, a block later, is idle.
#include "velmora/dsp/envelope_generator.h"

namespace velmora {

SampleAnswer EnvelopeGenerator::step(float g, int32_t block_size)
{
    const auto& stage_level = tables.stage_level;
    const auto& stage_rate = tables.stage_rate;
    const auto& hold_count = tables.hold_count;
    const int32_t sustain = effectiveSustainStage(sustain_stage);
    const int32_t end = effectiveEndStage(end_stage);
    SampleAnswer answer{0.0f, false, false};

    // Start: the gate rises from zero or below (NaN counts as not above zero).
    if (!(prev_gate > 0.0f) && g > 0.0f) {
        idle_countdown = 0;
        stage = 0;
        if (stage_rate[0] == 0.0f) level = stage_level[0];
        running = true;
        answer.started = true;
    } else if (prev_gate > 0.0f && g == 0.0f) {
        // Release: on to the stage after the sustain stage, or the end stage.
        stage = sustain < end ? sustain + 1 : end;
        if (stage_rate[stage] == 0.0f) level = stage_level[stage];
    }
    prev_gate = g;

    if (running) {
        hold_counter = countDown(hold_counter);
        const float r = stage_rate[stage];
        const float target = stage_level[stage];
        const bool complete = (r > 0.0f && level >= target) || (r < 0.0f && level <= target) ||
                              (r == 0.0f && stage != sustain && hold_counter < 0);
        float increment = r;
        if (complete) {
            level = target;
            if (stage == sustain) {
                increment = 0.0f;
            } else {
                ++stage;
                increment = 0.0f;  // there is no stage after the eighth to read
                if (stage < kStages) {
                    hold_counter = hold_count[stage];
                    if (stage_rate[stage] == 0.0f) level = stage_level[stage];
                    increment = stage_rate[stage];
                }
                if (stage > end) {
                    running = false;
                    level = stage_level[end];
                    idle_countdown = block_size;
                }
            }
        }
        if (running) {
            answer.out = invert != 0 ? 1.0f - level : level;
            level += increment;
            return answer;
        }
    }

    // Idle, including the sample in which the envelope just stopped.
    if (amp_mod == 0) level = 0.0f;
    idle_countdown = countDown(idle_countdown);
    answer.out = level;
    answer.idle_due = idle_countdown <= 0;
    return answer;
}

}  // namespace velmora
