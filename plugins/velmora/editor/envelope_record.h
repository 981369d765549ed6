// The editor's envelope: nine nodes joined by eight stages, and the stage settings
// that mirror the stage pins. Its byte image is the 148-byte envelope file.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "velmora/dsp/params_text.h"
#include "velmora/dsp/stage_index.h"

namespace velmora {

struct EnvelopeRecord {
    std::array<float, kStages> stage_level;  // 0.0 to 1.0, from the parameter writer
    std::array<float, kStages> stage_rate;   // per-sample increment, likewise
    std::array<EnvelopeNode, kNodes> node;
    int16_t sustain_stage;  // 0 to 6, kNoSustain for none
    int16_t end_stage;      // 0 to 7
    std::array<int16_t, 2> reserved;  // carried unchanged through files
    int16_t invert;
    int16_t amp_mod;

    static EnvelopeRecord initial();
};

// An envelope file is the record's image, little-endian, with no header.
inline constexpr size_t kEnvelopeFileBytes = 148;

// The record is the file layout on every target.
static_assert(sizeof(EnvelopeNode) == 8);
static_assert(sizeof(EnvelopeRecord) == kEnvelopeFileBytes);
static_assert(offsetof(EnvelopeRecord, stage_level) == 0);
static_assert(offsetof(EnvelopeRecord, stage_rate) == 32);
static_assert(offsetof(EnvelopeRecord, node) == 64);
static_assert(offsetof(EnvelopeRecord, sustain_stage) == 136);
static_assert(offsetof(EnvelopeRecord, end_stage) == 138);
static_assert(offsetof(EnvelopeRecord, reserved) == 140);
static_assert(offsetof(EnvelopeRecord, invert) == 144);
static_assert(offsetof(EnvelopeRecord, amp_mod) == 146);

constexpr int kLastNode = kNodes - 1;

// The node that ends the envelope (stage end_stage ends at node end_stage + 1), kept
// inside the table whatever the stage pin held. Painting, node drags, the stage-count
// drag, the fit and the readout all take the end node from here.
inline int endNodeIndex(int16_t end_stage) { return std::clamp(end_stage + 1, 0, kLastNode); }

inline EnvelopeRecord EnvelopeRecord::initial()
{
    EnvelopeRecord record{};
    for (int k = 0; k < kNodes; ++k) record.node[static_cast<size_t>(k)] = {10.0f * static_cast<float>(k), 100.0f};
    record.sustain_stage = kNoSustain;
    record.end_stage = 7;
    return record;
}

}  // namespace velmora
