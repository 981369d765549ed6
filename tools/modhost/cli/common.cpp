// What the commands share: option checks, the start of a module session, script files.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "modhost/audio_instance.h"
#include "modhost/files.h"

namespace modhost::cli {
namespace {

constexpr std::uintmax_t kLargestScriptBytes = 16u << 20;

}  // namespace

CLI::Validator finiteRange(double least, double most)
{
    std::ostringstream description;
    description << "FINITE in [" << least << " - " << most << "]";
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            double value = 0.0;
            // std::from_chars takes no leading plus sign, so "+2.5" is read from its second
            // character. An empty text never reaches text[0] and fails as no number.
            const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
            const auto result = std::from_chars(begin, text.data() + text.size(), value);
            // The whole text must be used up, so "5s" is refused. from_chars does read "nan" and
            // "inf", and a NaN would pass both comparisons below, so it has to be stopped here.
            if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
                return "not a finite number: " + text;
            if (value < least || value > most) {
                std::ostringstream out;
                out << "Value " << text << " not in range [" << least << " - " << most << "]";
                return out.str();
            }
            return {};
        },
        description.str());
}

// The host is made from the library's code and is declared after it in AudioSession, so it is
// destroyed first, also when a throw leaves this function. Rate and block size are set on a host
// that is not yet opened; opening it is left to the caller.
AudioSession openAudioSession(const std::string& path, double rate, int block)
{
    AudioSession session;
    std::string error;
    session.library = PluginLibrary::load(path, &error);
    if (!session.library) throw CommandError(error);
    session.host = createAudioHost(*session.library, &error);
    if (!session.host) throw CommandError(error);
    session.host->setSampleRate(static_cast<float>(rate));
    session.host->setBlockSize(block);
    return session;
}

std::vector<std::string> readScriptLines(const std::string& path, const char* what)
{
    // A regular file of a bounded size: a device or a huge file is refused rather than
    // read until memory runs out, and a FIFO rather than waited on.
    std::string text, error;
    if (!readInputFile(path, what, kLargestScriptBytes, text, &error)) throw CommandError(error);
    if (text.find('\0') != std::string::npos)
        throw CommandError(std::string(what) + " " + path + " is not a text file");

    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // Files with CRLF line ends keep the CR after getline; without this it would end up in the
        // last value of each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A "#" counts only as the first character after the blanks: "A=1 # x" is kept whole.
        if (start == std::string::npos || line[start] == '#') continue;
        lines.push_back(line.substr(start));
    }
    return lines;
}

void parseSize(const std::string& text, int32_t& width, int32_t& height)
{
    const size_t x = text.find('x');
    // A side is written only after each check has passed. "200x100x5" splits at the first x, and
    // "100x5" then fails because parsing stops before its end.
    auto side = [&](std::string_view part, int32_t& out) {
        int64_t value = -1;
        const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && result.ec == std::errc() && result.ptr == part.data() + part.size() && value >= 0 &&
               value <= kLargestSide && ((out = static_cast<int32_t>(value)), true);
    };
    const std::string_view all(text);
    if (x == std::string::npos || !side(all.substr(0, x), width) || !side(all.substr(x + 1), height))
        throw CommandError("bad --size \"" + text + "\" (want WIDTHxHEIGHT, each 0 to " + std::to_string(kLargestSide) +
                           " pixels)");
}

}  // namespace modhost::cli
