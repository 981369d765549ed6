// The plug-in's one list of seventeen pins, in declared order. The audio module holds
// slots for the first seven; the editor addresses all of them by the same numbers.
#pragma once

#include "framework/pin_rows.h"

namespace velmora {

enum EnvelopePin : int32_t {
    kPinGate,
    kPinSustainSeg,
    kPinEndSeg,
    kPinInvert,
    kPinAmpMod,
    kPinEnvelopeOut,
    kPinEnvParams,
    kPinNodes,
    kPinHorizZoom,
    kPinHorizScroll,
    kPinLoad,
    kPinSave,
    kPinFileName,
    kPinBkgdRgb,
    kPinTextRgb,
    kPinLineRgb,
    kPinNodeRgb,
    kPinCount
};

namespace pin_flags {
// Shared with the audio module, passed to the host with bit 0x100.
inline constexpr int32_t kSharedListed = PinFlagAlsoAudio | PinFlagEditorPin | PinFlagHost100;
inline constexpr int32_t kShared = PinFlagAlsoAudio | PinFlagEditorPin;
// The editor's own state, kept by the host with the patch.
inline constexpr int32_t kEditorKept = PinFlagHost10000 | PinFlagEditorPin | PinFlagHost100;
inline constexpr int32_t kEditorFileName = PinFlagHost10000 | PinFlagEditorPin | PinFlagHost10;
}  // namespace pin_flags

inline constexpr se::PinRow kPinRows[kPinCount] = {
    {"Gate", PinInput, PinAudio, 0, "0", nullptr},
    {"Sustain Seg", PinInput, PinEnum, pin_flags::kSharedListed, nullptr, nullptr},
    {"End Seg", PinInput, PinEnum, pin_flags::kSharedListed, nullptr, nullptr},
    {"Invert", PinInput, PinEnum, pin_flags::kShared, "0", "No,Yes"},
    {"Amp/Mod", PinInput, PinEnum, pin_flags::kShared, "0", "Amp,Mod"},
    {"Envelope Out", PinOutput, PinAudio, 0, nullptr, nullptr},
    {"EnvParams", PinInput, PinText, pin_flags::kSharedListed, nullptr, nullptr},
    {"nodes", PinInput, PinText, pin_flags::kEditorKept, nullptr, nullptr},
    {"Horiz Zoom", PinInput, PinFloat, pin_flags::kEditorKept, nullptr, nullptr},
    {"Horiz Scroll Offset", PinInput, PinFloat, pin_flags::kEditorKept, nullptr, nullptr},
    {"Load", PinInput, PinBool, PinFlagEditorPin, nullptr, nullptr},
    {"Save", PinInput, PinBool, PinFlagEditorPin, nullptr, nullptr},
    {"File Name", PinInput, PinText, pin_flags::kEditorFileName, "Envelope001.tr8", "tr8"},
    {"Bkgd RGB", PinInput, PinInt, PinFlagEditorPin, nullptr, nullptr},
    {"Text RGB", PinInput, PinInt, PinFlagEditorPin, nullptr, nullptr},
    {"Line RGB", PinInput, PinInt, PinFlagEditorPin, nullptr, nullptr},
    {"Node RGB", PinInput, PinInt, PinFlagEditorPin, nullptr, nullptr},
};

static_assert(pin_flags::kSharedListed == 0x8500 && pin_flags::kShared == 0x8400 &&
              pin_flags::kEditorKept == 0x10500 && pin_flags::kEditorFileName == 0x10410);

}  // namespace velmora
