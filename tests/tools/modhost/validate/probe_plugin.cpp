// A small plug-in of the newer framework for the validator's own tests: a gain with an
// editor that sets its level by a click. Built once as it should be (PROBE_FAULT 0) and
// once per fault a plug-in could have, each of which one check must catch.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "framework/pin_rows.h"
#include "framework/plugin_exports.h"
#include "framework/se_gui_base.h"
#include "framework/se_module_base.h"
#include "platform/dialogs.h"
#include "platform/drawing.h"

#ifndef PROBE_FAULT
#define PROBE_FAULT 0
#endif

namespace probe {

enum Fault {
    kNone = 0,
    kAllocates = 1,       // a buffer allocated in every process call
    kSplit = 2,           // the first sample of every call is marked
    kOverflows = 3,       // the level of a huge sample squared overflows
    kCrashes = 4,         // a Mode outside its list reads through a null table
    kSleepsEarly = 5,     // asks to sleep while its output still glides
    kSharedState = 6,     // the rate's gain kept once for every instance
    kBadPins = 7,         // a pin named twice, a default not in its list
    kHistory = 8,         // every pin change leaves a trace in the output
    kEditorNan = 9,       // a click in an area of no width divides by zero
    kHangs = 10,          // a Mode outside its list never returns
    kPaintLeaksPen = 11,  // every paint selects a pen of its own and leaves it there
    kPaintWritesPin = 12, // a paint writes the level it shows
    kOddFileBuffers = 13, // "Save" opens a save dialog with a path buffer of two characters
    kHostileRecord = 14,  // the properties record filled with 0xFF, and (void*)1 for a module
};
constexpr int kFault = PROBE_FAULT;

enum Pin : int32_t { kPinIn, kPinMode, kPinLevel, kPinOut, kPinSave, kPinCount };

constexpr int32_t kShared = PinFlagEditorPin | PinFlagAlsoAudio;
constexpr se::PinRow kRows[kPinCount] = {
    {"In", PinInput, PinAudio, 0, "0", nullptr},
    {kFault == kBadPins ? "In" : "Mode", PinInput, PinEnum, 0, kFault == kBadPins ? "5" : "0", "Half,Quarter"},
    {"Level", PinInput, PinFloat, kShared, "1", nullptr},
    {"Out", PinOutput, PinAudio, 0, nullptr, nullptr},
    {"Save", PinInput, PinBool, PinFlagEditorPin, nullptr, nullptr},
};

// The sleep fault's output glides to a new value, about this many samples long.
constexpr int32_t kGlide = 64;
float g_rateGain = 1.0f;  // the shared-state fault's library-wide copy

class Module : public se::SEModule_base {
public:
    Module(HostCallback callback, void* host_handle) : SEModule_base(callback, host_handle) {}

    bool pinProperties(int32_t index, PinProperties* properties) override
    {
        if (index < 0 || index >= kPinCount) return false;
        void* const variables[] = {&in, &mode, &level, &out, &save};
        se::describePin(kRows[index], variables[index], properties);
        return true;
    }

    void open() override
    {
        setProcessFunction(se::processThunk<Module, &Module::process>);
        SEModule_base::open();
        rate_gain = 44100.0f / sampleRate();
        if (kFault == kSharedState) g_rateGain = rate_gain;
    }

    void pinStatusChanged(se::SEPin* pin) override
    {
        if (kFault == kHistory) changes += 1;
        if (kFault == kCrashes && mode >= 2) {
            const float* volatile table = nullptr;
            kept_gain = table[mode];
        }
        if (kFault == kHangs && mode >= 2) {
            for (volatile int forever = 1; forever;) {
            }
        }
        gain = mode == 1 ? 0.25f : 0.5f;
        const se::SEPin* input = this->pin(kPinIn);
        streaming = input && input->status() == PinStreaming;
        asleep_asked = false;
        if (const se::SEPin* output = this->pin(kPinOut)) output->sendStatus(sampleClock(), streaming ? PinStreaming : PinChangedOnce);
        (void)pin;
    }

    void process(int32_t start, int32_t count)
    {
        if (!in || !out) return;
        std::vector<float> scratch;
        if (kFault == kAllocates) scratch.resize(static_cast<size_t>(count > 0 ? count : 0));
        const float g = gain * (kFault == kSharedState ? g_rateGain : rate_gain) * (std::isfinite(level) ? level : 1.0f);
        for (int32_t i = start; i < start + count; ++i) {
            float x = in[i];
            if (kFault == kOverflows) x = std::sqrt(x * x) * (x < 0 ? -1.0f : 1.0f);
            float value = x * g;
            if (kFault == kSleepsEarly) {
                glide += (value - glide) * (1.0f / kGlide);
                value = glide;
            }
            out[i] = value + (kFault == kHistory ? 1e-3f * static_cast<float>(changes) : 0.0f);
        }
        if (kFault == kSplit) out[start] += 0.125f;
        // A static input gives a constant output: the host may hold it and stop calling.
        if (!streaming && !asleep_asked) {
            asleep_asked = true;
            if (const se::SEPin* output = this->pin(kPinOut)) output->sendStatus(sampleClock(), PinChangedOnce);
            sleep();
        }
        (void)scratch;
    }

private:
    float* in = nullptr;
    int16_t mode = 0;
    float level = 1.0f;
    float* out = nullptr;
    bool save = false;  // the editor's alone
    float gain = 0.5f;
    volatile float kept_gain = 0.0f;
    float rate_gain = 1.0f;
    float glide = 0.0f;
    int64_t changes = 0;
    bool streaming = false;
    bool asleep_asked = false;
};

class Editor : public se::SEGUI_base {
public:
    Editor(void* host_handle, HostCallback callback) : SEGUI_base(callback, host_handle) {}

    void initialise(bool restored) override
    {
        if (!restored) pinHandle(kPinLevel).setFloat(1.0f);
        take(pinHandle(kPinLevel).floatValue());
    }

    // A click sets the level by how far across the area it lands.
    void mouseDown(const WindowInfo* window, int32_t, se::Point point) override
    {
        if (!window) return;
        if (kFault != kEditorNan && window->width <= 0) return;
        float across = static_cast<float>(point.x) / static_cast<float>(window->width);
        if (kFault != kEditorNan) across = across < 0.0f ? 0.0f : across > 1.0f ? 1.0f : across;
        level = across;
        pinHandle(kPinLevel).setFloat(level);
    }

    // The level as a bar across the area.
    void paint(intptr_t device_context, const WindowInfo* window) override
    {
        const auto dc = static_cast<platform::DeviceContext>(device_context);
        if (!dc || !window || window->width <= 0 || window->height <= 0) return;
        // In double: a width times a fraction of one always fits the width's type.
        const double fraction = level < 0.0f ? 0.0 : level > 1.0f ? 1.0 : static_cast<double>(level);
        const auto across = static_cast<int32_t>(window->width * fraction);
        if (kFault == kPaintLeaksPen) {
            platform::selectObject(dc, platform::createPen(platform::kPenSolid, 1, 0x0000FF));
            platform::moveTo(dc, 0, 0);
        platform::lineTo(dc, across, 0);
            return;
        }
        const platform::DrawObjectOwner pen(platform::createPen(platform::kPenSolid, 1, 0x0000FF));
        const platform::SelectionGuard kept(dc, pen.get());
        platform::moveTo(dc, 0, 0);
        platform::lineTo(dc, across, 0);
        if (kFault == kPaintWritesPin) pinHandle(kPinLevel).setFloat(level);
    }

    void pinChanged(const se::GuiPinHandle& pin) override
    {
        if (pin.index() == kPinLevel) take(pin.floatValue());
        if (pin.index() == kPinSave && pin.intValue() != 0 && kFault == kOddFileBuffers) {
            char path[2] = "";
            std::vector<char> title(0xFFFF);  // the most a common dialog takes
            platform::FileDialogRequest request;
            request.kind = platform::FileDialogKind::Save;
            request.filter_name = "Probe files";
            request.pattern = "*.probe";
            request.path = path;
            request.path_capacity = sizeof path;
            request.title = title.data();
            request.title_capacity = title.size();
            platform::showFileDialog(request);
        }
    }

private:
    // A level the host gives that is no number is mended, and the pin says so.
    void take(float value)
    {
        if (std::isfinite(value)) {
            level = value;
            return;
        }
        level = 1.0f;
        pinHandle(kPinLevel).setFloat(level);
    }

    float level = 1.0f;
};

const se::ModuleDescription kDescription{"Probe", "Probe/Validator", "A gain for the validator's own tests.", 0};

}  // namespace probe

#if PROBE_FAULT == 14
// A library that answers with garbage: whoever reads what it hands out crashes.
extern "C" SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t, ModuleProperties* properties)
{
    if (properties) std::memset(properties, 0xFF, sizeof *properties);
    return 1;
}
extern "C" SE_EXPORT void* SE_CALL makeModule(int32_t, int32_t, HostCallback, void*)
{
    return reinterpret_cast<void*>(1);
}
SE_LOAD_ENTRY
#else
SE_MODULE_EXPORTS(probe::kDescription, probe::Module, probe::Editor)
#endif
