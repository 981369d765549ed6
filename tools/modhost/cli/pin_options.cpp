/*
 * Turns the text of pin options into values and sources on an AudioHost. A setting is split at its
 * "=", its name is looked up among the host's pins, and the pin's type decides whether the value
 * becomes a sound source or a parsed pin value. Settings take effect in the order given, then the
 * timed changes are scheduled. The first bad text throws CommandError, and what was applied before
 * it stays applied.
 */
#include "cli/pin_options.h"

#include <charconv>
#include <cmath>

#include "cli/commands.h"
#include "modhost/file_source.h"

namespace modhost::cli {
namespace {

// A setting whose name has been found: findSetting throws for an unknown one, so `pin` is never
// negative and indexes host.pins() directly.
struct Setting {
    int pin;
    std::string value;
};

// A setting's pin by its name; throws CommandError, naming the pins there are, for a
// name the module has no pin of.
Setting findSetting(const AudioHost& host, const std::string& text)
{
    PinSetting setting = splitSetting(text);
    const int pin = host.findPin(setting.pin);
    if (pin < 0) {
        std::string known;
        for (const PinInfo& p : host.pins()) known += (known.empty() ? "\"" : ", \"") + p.name + "\"";
        throw CommandError("unknown pin \"" + setting.pin + "\"; the pins are " + known);
    }
    return {pin, std::move(setting.value)};
}

// Reads the text by the pin's own description, so the same text can be good for one pin and
// refused for another; the parser's reason becomes the CommandError.
PinValue valueFor(const AudioHost& host, const Setting& setting)
{
    std::string error;
    auto value = parsePinValue(host.pins()[static_cast<size_t>(setting.pin)], setting.value, &error);
    if (!value) throw CommandError(error);
    return *value;
}

}  // namespace

PinSetting splitSetting(const std::string& text)
{
    // Only the first "=" splits, so a value may hold more of them: "File=a=b" gives the name
    // "File" and the value "a=b". An empty value passes here.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw CommandError("bad pin setting \"" + text + "\" (want NAME=VALUE)");
    return {text.substr(0, eq), text.substr(eq + 1), {}};
}

std::unique_ptr<Source> sourceFromText(const std::string& description, double sample_rate)
{
    std::string error;
    auto source = makeSource(description, sample_rate, {}, nullptr, &error);
    if (!source) throw CommandError(error);
    return source;
}

void applyPinOptions(AudioHost& host, const std::vector<std::string>& settings, const std::vector<std::string>& changes)
{
    for (const std::string& text : settings) {
        const Setting setting = findSetting(host, text);
        const PinInfo& pin = host.pins()[static_cast<size_t>(setting.pin)];
        // An audio pin takes a stream, not a value, and the source is built at the host's own
        // rate. An audio output is refused, as it has nothing to be fed.
        if (pin.data_type == PinAudio) {
            if (pin.direction != PinInput) throw CommandError("pin \"" + pin.name + "\" is an output");
            host.setSource(setting.pin, sourceFromText(setting.value, host.sampleRate()));
        } else {
            host.setPinValue(setting.pin, valueFor(host, setting));
        }
    }
    for (const std::string& text : changes) {
        std::string after;
        const double seconds = changeTime(text, after);
        const Setting setting = findSetting(host, after);
        if (host.pins()[static_cast<size_t>(setting.pin)].data_type == PinAudio)
            throw CommandError("pin changes at a time are for non-audio pins; use a source for \"" + text + "\"");
        // The time becomes the nearest whole sample: 0.5 s at 44100 Hz is sample 22050, and
        // 0.00001 s is 0.441, so sample 0.
        host.schedulePinValue(std::llround(seconds * host.sampleRate()), setting.pin, valueFor(host, setting));
    }
}

double changeTime(const std::string& text, std::string& setting)
{
    // The first colon ends the time, so the value may have colons of its own: "1.5:Cutoff=200"
    // gives 1.5 and "Cutoff=200".
    const size_t colon = text.find(':');
    double seconds = -1;
    const char* end = text.data() + (colon == std::string::npos ? 0 : colon);
    // Without a colon the range is empty and from_chars reports an error. It ignores the locale,
    // so the decimal sign is a point everywhere.
    const auto parsed = std::from_chars(text.data(), end, seconds);
    // Stopping short of the colon refuses "1s:A=2". The comparisons are negated so that a NaN,
    // which from_chars can read, fails them too.
    if (colon == std::string::npos || parsed.ec != std::errc() || parsed.ptr != end || !(seconds >= 0) ||
        !(seconds <= kLongestSeconds))
        throw CommandError("bad pin change \"" + text + "\" (want SECONDS:NAME=VALUE, SECONDS from 0 to 1e7)");
    setting = text.substr(colon + 1);
    return seconds;
}

int chooseOutputPin(const AudioHost& host, const std::string& name)
{
    if (!name.empty()) {
        const int pin = host.findPin(name);
        if (pin < 0) throw CommandError("unknown output pin \"" + name + "\"");
        const PinInfo& info = host.pins()[static_cast<size_t>(pin)];
        if (info.data_type != PinAudio || info.direction != PinOutput)
            throw CommandError("pin \"" + name + "\" is not an audio output");
        return pin;
    }
    // Without a name, the first audio output in the host's order that has a slot is taken; a pin
    // given by name is not asked for a slot.
    for (const PinInfo& pin : host.pins())
        if (pin.data_type == PinAudio && pin.direction == PinOutput && pin.slot >= 0) return pin.declared;
    throw CommandError("the module has no audio output");
}

}  // namespace modhost::cli
