/*
 * Turns a loader's command line into a checked RenderRequest, moves audio between WAV files and
 * interleaved float buffers, and builds the state chunk and parameter symbols a plug-in's glue
 * works with. The functions share no state: each takes its input as arguments. Those that can fail
 * return false and leave a message in the caller's error string, having possibly filled part of
 * their result already.
 */
#include "loader_common.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "formats/adapter/daw_pins.h"

namespace hosts {

namespace {

// Splits at the first '=', so "nodes=a=b" gives key "nodes" and value "a=b". An empty key is
// refused, an empty value is allowed.
bool splitAssignment(const char* text, std::string& key, std::string& value)
{
    const char* equals = std::strchr(text, '=');
    if (!equals || equals == text) return false;
    key.assign(text, equals);
    value.assign(equals + 1);
    return true;
}

// The whole text must be one number: "48k" stops strtod at 'k' and fails. errno is cleared first
// because strtod sets it on a range error such as 1e999 but never resets it.
bool parseNumber(const std::string& text, double& number)
{
    char* end = nullptr;
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && errno == 0;
}

}  // namespace

bool parseRequest(int argc, char** argv, RenderRequest& request, std::string& error)
{
    for (int n = 1; n < argc; ++n) {
        const std::string option = argv[n];
        const bool has_value = n + 1 < argc;
        const char* value = has_value ? argv[n + 1] : "";
        if (option.rfind("--", 0) != 0) {
            // The comma operator stores the message, then yields false as the return value.
            if (!request.plugin.empty()) return error = "two plug-ins: " + option, false;
            request.plugin = option;
            continue;
        }
        if (!has_value) return error = option + " needs a value", false;
        ++n;
        std::string key, text;
        double number = 0.0;
        if (option == "--input") {
            request.input = value;
        } else if (option == "--output") {
            request.output = value;
        } else if (option == "--rate") {
            // The range test is written negated so that NaN, which strtod accepts, fails it too.
            if (!parseNumber(value, number) || !(number >= 1.0 && number <= 1e6)) return error = "bad rate", false;
            request.sample_rate = number;
        } else if (option == "--block") {
            // The range is tested before the cast, which keeps the conversion to int defined; the
            // last test then refuses fractions such as 256.5.
            if (!parseNumber(value, number) || !(number >= 1 && number <= 65536) || number != static_cast<int>(number))
                return error = "bad block size", false;
            request.block = static_cast<int>(number);
        } else if (option == "--param") {
            if (!splitAssignment(value, key, text) || !parseNumber(text, number))
                return error = std::string("bad --param ") + value, false;
            request.params.emplace_back(key, number);
        } else if (option == "--state") {
            if (!splitAssignment(value, key, text)) return error = std::string("bad --state ") + value, false;
            request.states.emplace_back(key, text);
        } else {
            return error = "unknown option " + option, false;
        }
    }
    if (request.plugin.empty() || request.input.empty() || request.output.empty())
        return error = "needs PLUGIN, --input and --output", false;
    std::error_code ec;
    // The output need not exist yet, hence the weak form. Resolving links and ".." lets two
    // spellings of one file compare equal below.
    const auto output = std::filesystem::weakly_canonical(std::filesystem::absolute(request.output), ec);
    if (ec) return error = "bad output " + request.output, false;
    if (output == std::filesystem::weakly_canonical(std::filesystem::absolute(request.input), ec))
        return error = "the output is the input", false;
    if (!std::filesystem::is_directory(output.parent_path(), ec))
        return error = "no folder for " + request.output, false;
    return true;
}

bool readWav(const std::string& path, Audio& audio, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return error = "cannot read " + path + ": " + sf_strerror(nullptr), false;
    // The limit of 67,108,864 frames, about 23 minutes at 48 kHz, also keeps the narrowing to int
    // below exact.
    if (info.channels < 1 || info.frames < 0 || info.frames > (1 << 26)) {
        sf_close(file);
        return error = "unusable audio file " + path, false;
    }
    audio.channels = info.channels;
    audio.frames = static_cast<int>(info.frames);
    audio.samples.assign(static_cast<size_t>(audio.frames) * audio.channels, 0.0f);
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames) return error = "short read of " + path, false;
    return true;
}

bool writeWav(const std::string& path, const Audio& audio, double sample_rate, std::string& error)
{
    // Being in the same folder, the finished file can be renamed into place, and a failed write
    // leaves an existing file at the path untouched.
    const std::string temporary = path + ".part";
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file) return error = "cannot write " + temporary + ": " + sf_strerror(nullptr), false;
    const sf_count_t written = sf_writef_float(file, audio.samples.data(), audio.frames);
    // Closed before the frame count is judged, so the handle is released on a short write too.
    const bool closed = sf_close(file) == 0;
    if (written != audio.frames || !closed) {
        std::remove(temporary.c_str());
        return error = "failed write of " + path, false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return error = "cannot rename onto " + path, false;
    }
    return true;
}

std::string stateChunk(const std::vector<std::pair<std::string, std::string>>& states)
{
    std::string chunk;
    const auto add = [&chunk](std::string_view text) {
        chunk.append(text);
        // append() on a view copies no terminator, so it is added here. An empty value therefore
        // still takes up one NUL and the key and value pairs stay aligned.
        chunk.push_back('\0');
    };
    add("__dpf_state_begin__");
    for (const auto& [key, value] : states) {
        add(key);
        add(value);
    }
    add("__dpf_state_end__");
    chunk.push_back('\xfe');
    return chunk;
}

std::string symbolKey(std::string_view name)
{
    char symbol[256];
    // A string_view need not end in NUL, so a copy supplies the C string symbolOf takes.
    const std::string text(name);
    adapter::symbolOf(text.c_str(), symbol, sizeof symbol);
    return symbol;
}

}  // namespace hosts
