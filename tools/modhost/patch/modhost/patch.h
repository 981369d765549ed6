// A patch: modules from plug-in libraries, the values of their pins, sources on their
// unconnected inputs, connections from output pins to input pins, and what to write.
// Read from a JSON file, or made by a tool (`modhost render LIB` makes one of one module).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

// A malformed patch, or one that does not fit its plug-ins; the message starts with the
// place ("demo.json:12: ...") when the patch came from a file.
struct PatchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A pin's value as written: the text a `--pin` option would carry. For an audio input it
// describes a source ("0.5", "gate:0.1:1,0.4:0", "saw:110", "file:in.wav", ...).
struct PinSetting {
    std::string pin;
    std::string value;
    std::string place;  // "demo.json:12", or empty
};

// A value a non-audio pin takes at a later time.
struct PinChange {
    double seconds = 0.0;
    std::string pin;
    std::string value;
    std::string place;
};

struct PatchModule {
    std::string name;
    std::string library;  // path of the plug-in library, as the reader resolved it
    bool editor = false;  // run the module's editor beside it, restored from the pins
    std::vector<PinSetting> pins;
    std::vector<PinChange> changes;
    std::string place;
};

// "MODULE.PIN"; an empty pin names the module's first audio output.
struct PinRef {
    std::string module;
    std::string pin;
};

struct Connection {
    PinRef from;  // an audio output
    PinRef to;    // an audio input
    std::string place;
};

enum class OutputFormat { Wav, Csv, Raw };

struct PatchOutput {
    PinRef from;
    OutputFormat format = OutputFormat::Wav;
    std::string path;
    std::string place;
};

struct Patch {
    std::string place;   // of the patch as a whole, "demo.json:1", or empty
    std::string file;    // the file it was read from, which a run never writes; or empty
    std::string folder;  // relative file sources are read from here
    double sample_rate = 44100.0;
    int32_t block_size = 64;
    std::optional<double> seconds;  // when absent, the longest file source's length
    std::vector<PatchModule> modules;
    std::vector<Connection> connections;
    std::vector<PatchOutput> outputs;
};

// The limits a patch's numbers must keep.
inline constexpr double kLowestRate = 1.0, kHighestRate = 1.0e6;
inline constexpr int32_t kLargestBlock = 1 << 20;
inline constexpr double kLongestRender = 24.0 * 3600.0;  // seconds

// Reads a patch file: libraries resolve against the patch's folder (with the
// platform's extension added to a name without one), and so do file sources; outputs
// are written where the tool runs. Throws PatchError naming the line.
Patch readPatchFile(const std::string& path);
// The same from text; `file_name` opens every message, `folder` is the patch's folder.
Patch parsePatch(std::string_view text, const std::string& file_name, const std::string& folder);

// The patch as JSON text that readPatchFile reads back: pin values as the strings they
// were given, library paths as they stand.
std::string writePatchText(const Patch& patch);

// The platform's name of a plug-in library: the path with ".so" or ".dll" added when it
// has no extension.
std::string libraryFileName(const std::string& path);

}  // namespace modhost
