#include "biquad/biquad_module.h"

#include "biquad/control_words.h"

namespace biquad {
namespace {

const char kName[] = "Biquad Filter";
const char kIdentifier[] = "tollend Biquad Filter";
const char kAbout[] =
    "Biquad FilterV1.3.1\n"
    "Second-order filter: eight responses, Hz or 0-10 V control, two qualities.\n"
    "Written by the Velmora developers, 2026.\n"
    "Free to use in any patch.";
static_assert(kFilterTypeCount == 8, "kAbout counts the responses");

}  // namespace

Module::Module(HostCallback callback) : SEModule_base(callback) {}

Module::~Module() = default;

void Module::pinStatusChanged(se::SEPin* pin) { select_process(pin); }

bool Module::moduleProperties(LegacyModuleProperties* properties)
{
    properties->name = kName;
    properties->identifier = kIdentifier;
    properties->about = kAbout;
    return true;
}

void* Module::pinVariable(BiquadPin pin)
{
    switch (pin) {
    case kPinInput: return &input_buffer;
    case kPinCenterFreq: return &frequency_buffer;
    case kPinBandwidth: return &bandwidth_buffer;
    case kPinGain: return &gain_buffer;
    case kPinFilterType: return &filter_type;
    case kPinA0: return &a0_buffer;
    case kPinA1: return &a1_buffer;
    case kPinA2: return &a2_buffer;
    case kPinB1: return &b1_buffer;
    case kPinB2: return &b2_buffer;
    case kPinOutput: return &output_buffer;
    case kPinInputMode: return &input_mode;
    case kPinQuality: return &quality;
    case kPinCount: break;
    }
    return nullptr;
}

bool Module::pinProperties(int32_t index, PinProperties* properties)
{
    if (index < 0 || index >= kPinCount) return false;
    se::describePin(kPinRows[index], pinVariable(static_cast<BiquadPin>(index)), properties);
    return true;
}

void Module::followSampleRate()
{
    sample_rate = sampleRate();
    const DesignRate derived = designRate(sample_rate);
    nyquist = derived.nyquist_hz;
    radians_per_hz = derived.radians_per_hz;
    m_tables = tablesFor(sample_rate);
}

void Module::open()
{
    setProcessFunction(operation(&Module::process_hz_economy));
    SEModule_base::open();
    // From here the host's thread runs with every exception masked, and the designs
    // below and in the processing operations never trap whatever the pins hold.
    saveControlWordAtOpen();
    followSampleRate();
    // Under saved_control_word, which is in force now: rounding as the host had it.
    designCoefficientsInForce(1000.0f, 3.0f, 0.0f);
    m_opened = true;
}

void Module::setSampleRate(float rate)
{
    SEModule_base::setSampleRate(rate);
    if (!m_opened) return;
    // A rate announced after open would otherwise leave every pitch and clamp at the
    // old rate; the next designing call redesigns for the new one.
    followSampleRate();
    m_designStale = true;
}

void Module::designCoefficientsInForce(float frequency, float bandwidth, float gain)
{
    if (!m_tables) return;  // only when memory ran out at open
    biquad::designFromTables(*m_tables, rate(), filter_type, frequency, bandwidth, gain, m_coefficients);
}

void Module::select_process(se::SEPin* changed)
{
    bool streaming = changed->status() == PinStreaming;
    // Pins 0 to 9, the inputs, count for the streaming test whatever the filter type.
    for (int32_t i = kPinInput; i <= kPinB2 && !streaming; ++i) {
        const se::SEPin* p = pin(i);
        streaming = p && p->status() == PinStreaming;
    }
    if (const se::SEPin* out = pin(kPinOutput); streaming && out)
        out->sendStatus(static_cast<int32_t>(SampleClock()), PinStreaming);

    const int32_t index = changed->index();
    if ((index == kPinFilterType || index == kPinInputMode || index == kPinQuality) && filter_type != Custom &&
        (input_mode == kVolts || index == kPinInputMode)) {
        last_frequency = 0.0f;
        last_bandwidth = 0.0f;
        last_gain = 0.0f;
    }

    if (!streaming) {
        setProcessFunction(operation(&Module::process_silence));
        silence_countdown = blockSize();
        return;
    }
    const bool custom = filter_type == Custom;
    const bool volts = input_mode == kVolts;
    if (quality == kEconomy) {
        setProcessFunction(custom  ? operation(&Module::process_custom_economy)
                           : volts ? operation(&Module::process_volts_economy)
                                   : operation(&Module::process_hz_economy));
    } else {
        setProcessFunction(custom  ? operation(&Module::process_custom_fast)
                           : volts ? operation(&Module::process_volts_fast)
                                   : operation(&Module::process_hz_fast));
    }
}

}  // namespace biquad
