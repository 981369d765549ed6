// The parameter text that carries the envelope from editor to engine: eight groups
// of a level and a rate (or hold count), each value followed by a comma.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "velmora/dsp/c_number.h"

namespace velmora {

constexpr int kStages = 8;
constexpr int kNodes = kStages + 1;

// The float format of the text: 7 significant digits, plain between 0.1 and 1e7
// (and for 0), otherwise "d.ddde-ddd"; trailing zeros dropped, the point kept.
// Independent of the platform's printf and of the process locale.
std::string formatParamFloat(double value);

struct StageTables {
    std::array<float, kStages> stage_level;  // 0.0 bottom to 1.0 top
    std::array<float, kStages> stage_rate;   // per sample; 0 marks a flat stage
    std::array<int32_t, kStages> hold_count;  // samples a flat stage holds
};

// Reads a parameter text into the engine's tables; stages the text does not reach
// keep their values.
void readParamsText(std::string_view text, StageTables& tables);

// One point of the editor's envelope, as the parameter writer and the envelope record
// (envelope_record.h) both take it.
struct EnvelopeNode {
    float x;  // time, units of 10 ms
    float y;  // 0 top (level 1) to 100 bottom (level 0)
};

// Writes the parameter text for nine nodes, the end stage and a sample rate, and
// hands back the levels and rates it computed.
std::string writeParamsText(const std::array<EnvelopeNode, kNodes>& nodes, int end_stage,
                            float sample_rate, std::array<float, kStages>* levels = nullptr,
                            std::array<float, kStages>* rates = nullptr);

}  // namespace velmora
