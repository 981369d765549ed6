// The patch file: JSON read with nlohmann-json, every value's line kept so that each
// complaint names its place in the file.
#include "modhost/patch.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "modhost/files.h"

namespace modhost {
namespace {

using nlohmann::json;

// Far beyond any patch a person writes; a bigger file is refused before it is read.
constexpr std::uintmax_t kLargestPatchBytes = 16u << 20;
// A patch is five levels deep. Deeper nesting is refused before the parser sees it: the
// parser's memory grows with the depth, and the paths of the values with its square.
constexpr int kDeepestNesting = 16;

// "file:LINE:COLUMN" of a byte of the text.
std::string placeOfByte(std::string_view text, size_t at, const std::string& file_name)
{
    at = std::min(at, text.size());
    int line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return file_name + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// What a parser should never be given: a NUL byte (where a parser may take the text to
// end, leaving whatever follows unread) and nesting past kDeepestNesting.
void checkShape(std::string_view text, const std::string& file_name)
{
    // Brackets count only outside strings, so a name such as "[[[[" adds no depth. The sixteenth
    // open bracket still passes; the seventeenth is refused at its own place.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') throw PatchError(placeOfByte(text, i, file_name) + ": bad JSON: a NUL byte");
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kDeepestNesting)
                throw PatchError(placeOfByte(text, i, file_name) + ": the patch nests deeper than " +
                                 std::to_string(kDeepestNesting) + " levels");
        } else if (c == ']' || c == '}') {
            // A closer without an opener takes the depth below zero. That is left to the parser,
            // which stops at the stray bracket with an error of its own.
            --depth;
        }
    }
}

// A character iterator that remembers the last character the parser took, so that a
// parse event can tell where in the text it happened.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The note is written through a pointer because the parser works on its own copies of the
    // iterator; they all have to report to the one variable that LineRecorder reads.
    TrackingIterator(const char* at, const char** last) : m_at(at), m_last(last) {}
    reference operator*() const { return *m_at; }
    // The position is stored before the step, so *m_last points at the character just consumed and
    // not at the next one, which may be the end of the text.
    TrackingIterator& operator++()
    {
        *m_last = m_at++;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        // Goes through the prefix form, so the consumed character is noted whichever form the
        // parser uses.
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const TrackingIterator& other) const { return m_at != other.m_at; }

private:
    const char* m_at;
    const char** m_last;
};

// JSON pointer escaping in a single pass, so that a "~" put in for one character is not escaped
// again: "a/b~c" becomes "a~1b~0c". A token therefore never holds a bare "/", and the code that
// cuts a path at its last "/" removes exactly one token.
std::string escapeToken(const std::string& key)
{
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// LineRecorder and Reader both build their paths with these two functions. The paths are the keys
// under which lines and number texts are looked up, so a change to the spelling must reach both
// sides at once.
std::string childPath(const std::string& path, const std::string& key) { return path + "/" + escapeToken(key); }
std::string childPath(const std::string& path, size_t index) { return path + "/" + std::to_string(index); }

// Records the line of every value and the text of every fractional number by its JSON
// pointer, and refuses a key given twice in one object (which the document would keep
// silently, the last one winning).
class LineRecorder : public nlohmann::json_sax<json> {
public:
    // Holds pointers into the text and to the caller's "last character" variable; both must
    // outlive the parse.
    LineRecorder(std::string_view text, const char** last) : m_text(text), m_last(last) {}

    // A member is recorded at the line of its key, an array element or the root at the line where
    // the value is seen. The paths start with "" for the root, then for example "/modules/0/name".
    std::map<std::string, int> lines;
    std::map<std::string, std::string> number_texts;  // as written: a pin reads them, not their double
    std::string duplicate_path;                       // the first key given twice, as a pointer
    int duplicate_line = 0;
    int nul_line = 0;  // of the first text holding a NUL ("\u0000"), which would cut a name short
    std::optional<size_t> error_byte;  // where the text stopped being JSON, and why
    std::string error_reason;

    // A scalar handler has to go through valuePath() even though the value itself is not kept:
    // that call records the line and moves the array index on. Skipping it for one type would
    // shift the paths of the elements after it.
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t& written) override
    {
        // Numbers that fit no 64-bit integer arrive here too, so 20000000000000000000 keeps its
        // digits just as 0.10 keeps its last zero.
        number_texts[valuePath()] = written;
        return true;
    }
    bool string(string_t& text) override
    {
        noteNul(text);
        return scalar();
    }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        noteNul(name);
        Frame& frame = m_stack.back();
        // The value that follows asks for this path in valuePath(), so it must be set before the
        // handler returns, also for a repeated key.
        frame.member = childPath(frame.path, name);
        // The parse goes on after a repeated key, and the first one found is the one kept. A
        // syntax error further down is therefore still seen, and parsePatch() reports it in
        // preference.
        if (!frame.keys.insert(name).second && duplicate_path.empty()) {
            duplicate_path = frame.member;
            duplicate_line = lineNow();
        }
        // emplace keeps an entry that is there already, so a repeated key leaves the line of its
        // first appearance.
        lines.emplace(frame.member, lineNow());
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The parser counts the byte it stopped at from 1. A number too large for a
        // double (1e400) stops it here too.
        error_byte = position > 0 ? position - 1 : 0;
        error_reason = e.what();
        if (const size_t tag = error_reason.find("] "); error_reason.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            error_reason.erase(0, tag + 2);
        if (error_reason.rfind("parse error", 0) == 0 && error_reason.find(": ") != std::string::npos)
            error_reason.erase(0, error_reason.find(": ") + 2);
        // Returning false ends the parse, so the recorded lines stop at the error and must not be
        // used for a document.
        return false;
    }

private:
    // One open container. An array uses "index", the number of its next element; an object uses
    // "member" and "keys". The keys belong to the frame, so the same name in two different objects
    // is not a duplicate.
    struct Frame {
        bool array;
        std::string path;
        size_t index = 0;
        std::string member;  // path of the member whose key came last
        std::set<std::string> keys;
    };

    void noteNul(const string_t& text)
    {
        if (nul_line == 0 && text.find('\0') != string_t::npos) nul_line = lineNow();
    }
    int lineNow()
    {
        // The line of the last character taken that is not blank: a number's end is seen
        // only when the character after it has been taken. The parser only moves on, so
        // the lines are counted once.
        const char* at = *m_last ? *m_last : m_text.data();
        while (at > m_text.data() && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) --at;
        // The count can only be carried forward. Should the position ever lie before the part
        // already counted, it starts again from the top of the text.
        if (at < m_counted) {
            m_counted = m_text.data();
            m_line = 1;
        }
        // Adds one for each newline before the position and leaves the count standing there for
        // the next call, which makes the whole parse linear in the text.
        for (; m_counted < at; ++m_counted) m_line += *m_counted == '\n';
        return m_line;
    }
    // The path of the value that begins now: an array's next element, an object's
    // member (recorded at its key), or the root.
    std::string valuePath()
    {
        // With no container open, the value is the root itself, whose pointer is the empty string.
        // Reader::place() falls back on this entry last.
        if (m_stack.empty()) {
            lines.emplace("", lineNow());
            return "";
        }
        Frame& frame = m_stack.back();
        if (!frame.array) return frame.member;
        // The index is taken and then moved on: the third element of "/modules" gets "/modules/2"
        // and leaves 3 behind. Hence exactly one call per value.
        std::string path = childPath(frame.path, frame.index++);
        lines.emplace(path, lineNow());
        return path;
    }
    bool scalar()
    {
        valuePath();
        return true;
    }
    bool open(bool array)
    {
        // The path is worked out before the push, because valuePath() reads the top of the stack,
        // which must still be the container around this one.
        std::string path = valuePath();
        m_stack.push_back(Frame{array, std::move(path), 0, {}, {}});
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::string_view m_text;
    const char** m_last;
    const char* m_counted = m_text.data();  // lines are counted up to here
    int m_line = 1;
    std::vector<Frame> m_stack;
};

// Walks the document, naming the place of every complaint.
class Reader {
public:
    // Takes the two maps out of the recorder, leaving them empty there, but keeps the document by
    // reference; the document has to outlive the Reader.
    Reader(const json& root, LineRecorder& recorded, std::string file, std::string folder)
        : m_root(root), m_lines(std::move(recorded.lines)), m_numberTexts(std::move(recorded.number_texts)),
          m_file(std::move(file)), m_folder(std::move(folder))
    {
    }

    // Checks and converts in one walk and throws at the first complaint, so a Patch that is
    // returned has passed every check below. Settings the patch leaves out keep the values a fresh
    // Patch starts with. Names of modules and pins are not resolved here; that needs the loaded
    // libraries and is left to PatchRunner.
    Patch read()
    {
        Patch patch;
        patch.place = place("");
        patch.folder = m_folder;
        // Unknown keys are refused before anything is read, so a misspelled "conections" is named
        // as such and not silently taken for a patch without connections.
        object(m_root, "", "the patch", {"sample_rate", "block_size", "duration", "modules", "connections", "outputs"});
        if (has(m_root, "sample_rate")) {
            patch.sample_rate = number(m_root["sample_rate"], "/sample_rate", "\"sample_rate\"");
            if (!(patch.sample_rate >= kLowestRate && patch.sample_rate <= kHighestRate))
                fail("/sample_rate", "\"sample_rate\" must be from 1 to 1000000 Hz");
        }
        if (has(m_root, "block_size")) {
            const double block = number(m_root["block_size"], "/block_size", "\"block_size\"");
            // The check comes before the cast, since a double outside the range of int32_t has no
            // defined conversion. 64 and 64.0 both pass; 64.5 fails on the floor test.
            if (block != std::floor(block) || block < 1 || block > kLargestBlock)
                fail("/block_size", "\"block_size\" must be a whole number of frames from 1 to 1048576");
            patch.block_size = static_cast<int32_t>(block);
        }
        if (has(m_root, "duration")) {
            const double seconds = number(m_root["duration"], "/duration", "\"duration\"");
            if (!(seconds >= 0 && seconds <= kLongestRender))
                fail("/duration", "\"duration\" must be from 0 to 86400 seconds");
            patch.seconds = seconds;
        }
        if (!has(m_root, "modules")) fail("", "the patch has no \"modules\"");
        const json& modules = array(m_root["modules"], "/modules", "\"modules\"");
        if (modules.empty()) fail("/modules", "\"modules\" is empty");
        std::set<std::string> names;
        for (size_t i = 0; i < modules.size(); ++i) {
            PatchModule module = readModule(modules[i], childPath("/modules", i));
            // Connections and outputs refer to modules by name, so a second module of the same
            // name could not be told apart. The complaint points at the later one.
            if (!names.insert(module.name).second)
                fail(childPath(childPath("/modules", i), "name"), "two modules are named \"" + module.name + "\"");
            patch.modules.push_back(std::move(module));
        }
        if (has(m_root, "connections")) {
            const json& connections = array(m_root["connections"], "/connections", "\"connections\"");
            for (size_t i = 0; i < connections.size(); ++i)
                patch.connections.push_back(readConnection(connections[i], childPath("/connections", i)));
        }
        if (has(m_root, "outputs")) {
            const json& outputs = array(m_root["outputs"], "/outputs", "\"outputs\"");
            std::set<std::string> paths;
            for (size_t i = 0; i < outputs.size(); ++i) {
                PatchOutput output = readOutput(outputs[i], childPath("/outputs", i));
                // Compares the paths as they are written in the patch, without asking the file
                // system.
                if (!paths.insert(output.path).second)
                    fail(childPath("/outputs", i), "two outputs write \"" + output.path + "\"");
                patch.outputs.push_back(std::move(output));
            }
        }
        // Catches a missing "outputs" and an empty array alike.
        if (patch.outputs.empty()) fail("", "the patch has no \"outputs\": nothing would be written");
        return patch;
    }

private:
    std::string place(const std::string& path) const
    {
        // The value's own line, or its nearest recorded container's.
        std::string at = path;
        // Cuts one token off the path per round: "/modules/0/name" is followed by "/modules/0",
        // "/modules" and "". With no slash left and nothing found, the first line of the file
        // stands in.
        for (;;) {
            auto found = m_lines.find(at);
            if (found != m_lines.end()) return m_file + ":" + std::to_string(found->second);
            const size_t slash = at.rfind('/');
            if (slash == std::string::npos) return m_file + ":1";
            at.resize(slash);
        }
    }
    // Must not return: the callers go straight on to use the value they have just checked, and
    // valueText() has no return after its last call.
    [[noreturn]] void fail(const std::string& path, const std::string& message) const
    {
        throw PatchError(place(path) + ": " + message);
    }
    // To be asked before each lookup, because the [] of a const json has no defined result for a
    // key that is absent.
    static bool has(const json& object, const char* key) { return object.contains(key); }

    void object(const json& value, const std::string& path, const std::string& what,
                std::initializer_list<const char*> keys) const
    {
        if (!value.is_object()) fail(path, what + " must be an object");
        // The library keeps an object's members sorted by key, so with several unknown keys the
        // one named is the first in that order, not the first in the file.
        for (const auto& [key, member] : value.items()) {
            bool known = false;
            for (const char* k : keys) known |= key == k;
            if (!known) {
                std::string list;
                for (const char* k : keys) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
                fail(childPath(path, key), "unknown key \"" + key + "\" in " + what + " (known: " + list + ")");
            }
        }
    }
    const json& array(const json& value, const std::string& path, const std::string& what) const
    {
        if (!value.is_array()) fail(path, what + " must be an array");
        return value;
    }
    double number(const json& value, const std::string& path, const std::string& what) const
    {
        // Integers pass as well and are widened to double, so a range check needs to be written
        // only once for 2 and 2.0.
        if (!value.is_number()) fail(path, what + " must be a number");
        const double v = value.get<double>();
        if (!std::isfinite(v)) fail(path, what + " must be finite");
        return v;
    }
    std::string text(const json& value, const std::string& path, const std::string& what) const
    {
        if (!value.is_string()) fail(path, what + " must be a string");
        return value.get<std::string>();
    }
    // A pin value as the text a --pin option would carry: strings and numbers as they are
    // written (a float pin rounds the decimal once, not through a double), flags as 1 or 0.
    std::string valueText(const json& value, const std::string& path, const std::string& what) const
    {
        if (value.is_string()) return value.get<std::string>();
        if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
        // Asked before the signed case, because is_number_integer() is true of unsigned numbers
        // too and a value above the int64_t range, such as 18446744073709551615, would not survive
        // that conversion.
        if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
        if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
        if (value.is_number()) {
            // What is left is a fractional number, whose written text the recorder stored under
            // this same path.
            auto written = m_numberTexts.find(path);
            if (written != m_numberTexts.end()) return written->second;
        }
        fail(path, what + " must be a string, a number or true/false");
    }
    PinRef pinRef(const json& value, const std::string& path, const std::string& what) const
    {
        const std::string ref = text(value, path, what);
        // Splits at the first dot, which is unambiguous because readModule() refuses dots in
        // module names: "osc.Out.L" is pin "Out.L" of module "osc". A plain "osc" leaves the pin
        // empty, while "osc." and ".Out" are refused.
        const size_t dot = ref.find('.');
        PinRef pin{ref.substr(0, dot), dot == std::string::npos ? std::string() : ref.substr(dot + 1)};
        if (pin.module.empty() || (dot != std::string::npos && pin.pin.empty()))
            fail(path, what + " \"" + ref + "\" must be MODULE.PIN (or MODULE for its first audio output)");
        return pin;
    }

    PatchModule readModule(const json& value, const std::string& path) const
    {
        object(value, path, "a module", {"name", "library", "editor", "pins", "changes"});
        PatchModule module;
        module.place = place(path);
        if (!has(value, "name")) fail(path, "a module needs a \"name\"");
        module.name = text(value["name"], childPath(path, "name"), "\"name\"");
        if (module.name.empty() || module.name.find('.') != std::string::npos)
            fail(childPath(path, "name"), "a module's name must be non-empty and hold no \".\": \"" + module.name + "\"");
        if (!has(value, "library")) fail(path, "module \"" + module.name + "\" needs a \"library\"");
        const std::string library = text(value["library"], childPath(path, "library"), "\"library\"");
        // The suffix is added first, then a relative path is joined to the patch's folder, so a
        // patch finds its libraries whatever the working directory of its relative folder is built
        // on. In folder "songs", "../bin/gain" becomes "bin/gain.so" where libraries end in ".so".
        // The tidying works on the text alone and follows no links.
        std::filesystem::path resolved = pathOfUtf8(libraryFileName(library));
        if (resolved.is_relative() && !m_folder.empty()) resolved = pathOfUtf8(m_folder) / resolved;
        module.library = utf8OfPath(resolved.lexically_normal());
        if (has(value, "editor")) {
            if (!value["editor"].is_boolean()) fail(childPath(path, "editor"), "\"editor\" must be true or false");
            module.editor = value["editor"].get<bool>();
        }
        if (has(value, "pins")) {
            const std::string pins_path = childPath(path, "pins");
            const json& pins = value["pins"];
            if (!pins.is_object()) fail(pins_path, "\"pins\" must be an object of NAME: VALUE");
            // The pins come in the order of their names, not of the file, since the document sorts
            // an object's members. Nothing after this may rely on the written order.
            for (const auto& [name, setting] : pins.items()) {
                const std::string at = childPath(pins_path, name);
                module.pins.push_back({name, valueText(setting, at, "pin \"" + name + "\""), place(at)});
            }
        }
        if (has(value, "changes")) {
            const std::string changes_path = childPath(path, "changes");
            const json& changes = array(value["changes"], changes_path, "\"changes\"");
            for (size_t i = 0; i < changes.size(); ++i) {
                const std::string at = childPath(changes_path, i);
                object(changes[i], at, "a change", {"at", "pin", "value"});
                // The three keys are checked together up front, as the lookups below need them
                // present. The changes keep their order in the file, and their times need not
                // ascend.
                for (const char* key : {"at", "pin", "value"})
                    if (!has(changes[i], key)) fail(at, std::string("a change needs \"") + key + "\"");
                PinChange change;
                change.seconds = number(changes[i]["at"], childPath(at, "at"), "\"at\"");
                if (!(change.seconds >= 0 && change.seconds <= kLongestRender))
                    fail(childPath(at, "at"), "\"at\" must be from 0 to 86400 seconds");
                change.pin = text(changes[i]["pin"], childPath(at, "pin"), "\"pin\"");
                change.value = valueText(changes[i]["value"], childPath(at, "value"), "\"value\"");
                change.place = place(at);
                module.changes.push_back(std::move(change));
            }
        }
        return module;
    }

    Connection readConnection(const json& value, const std::string& path) const
    {
        object(value, path, "a connection", {"from", "to"});
        if (!has(value, "from") || !has(value, "to")) fail(path, "a connection needs \"from\" and \"to\"");
        Connection connection;
        connection.from = pinRef(value["from"], childPath(path, "from"), "\"from\"");
        connection.to = pinRef(value["to"], childPath(path, "to"), "\"to\"");
        // An empty pin means "the first audio output", which makes sense at the sending end of a
        // connection but not at the receiving one.
        if (connection.to.pin.empty()) fail(childPath(path, "to"), "\"to\" must name an input pin: MODULE.PIN");
        connection.place = place(path);
        return connection;
    }

    PatchOutput readOutput(const json& value, const std::string& path) const
    {
        object(value, path, "an output", {"from", "wav", "csv", "raw"});
        if (!has(value, "from")) fail(path, "an output needs \"from\"");
        PatchOutput output;
        output.from = pinRef(value["from"], childPath(path, "from"), "\"from\"");
        int formats = 0;
        // Runs through all three formats without stopping at the first, so that a second one is
        // counted. Should two be given, the later overwrites the earlier, which does not matter
        // because the count then refuses the output.
        for (auto [key, format] : {std::pair{"wav", OutputFormat::Wav}, std::pair{"csv", OutputFormat::Csv},
                                   std::pair{"raw", OutputFormat::Raw}}) {
            if (!has(value, key)) continue;
            ++formats;
            output.format = format;
            output.path = text(value[key], childPath(path, key), std::string("\"") + key + "\"");
            if (output.path.empty()) fail(childPath(path, key), std::string("\"") + key + "\" must name a file");
        }
        if (formats != 1) fail(path, "an output needs exactly one of \"wav\", \"csv\" and \"raw\"");
        output.place = place(path);
        return output;
    }

    const json& m_root;
    std::map<std::string, int> m_lines;
    std::map<std::string, std::string> m_numberTexts;
    std::string m_file;
    std::string m_folder;
};

}  // namespace

// Turns a Patch back into text that parsePatch() can read. Places and the folder are left out,
// being facts about a file and not about the patch. The library paths are written as the Patch
// holds them.
std::string writePatchText(const Patch& patch)
{
    // The reverse of Reader::pinRef(): an empty pin is written as the module's name alone, without
    // a dot, since "osc." would be refused on reading.
    auto ref = [](const PinRef& r) { return r.pin.empty() ? r.module : r.module + "." + r.pin; };
    json root = json::object();
    // A double is written with its fraction, so 48000 appears as 48000.0, which the reader takes
    // as the same number.
    root["sample_rate"] = patch.sample_rate;
    root["block_size"] = patch.block_size;
    if (patch.seconds) root["duration"] = *patch.seconds;
    json modules = json::array();
    for (const PatchModule& module : patch.modules) {
        json m = json::object();
        m["name"] = module.name;
        m["library"] = module.library;
        if (module.editor) m["editor"] = true;
        json pins = json::object();
        // Values are written as JSON strings even when they look like numbers. valueText() hands
        // strings back unchanged, so "0.10" survives where a JSON number would come out as 0.1.
        for (const PinSetting& pin : module.pins) pins[pin.pin] = pin.value;
        m["pins"] = pins;
        if (!module.changes.empty()) {
            json changes = json::array();
            for (const PinChange& c : module.changes) changes.push_back({{"at", c.seconds}, {"pin", c.pin}, {"value", c.value}});
            m["changes"] = changes;
        }
        modules.push_back(m);
    }
    root["modules"] = modules;
    if (!patch.connections.empty()) {
        json connections = json::array();
        for (const Connection& c : patch.connections) connections.push_back({{"from", ref(c.from)}, {"to", ref(c.to)}});
        root["connections"] = connections;
    }
    if (!patch.outputs.empty()) {
        json outputs = json::array();
        for (const PatchOutput& o : patch.outputs) {
            const char* key = o.format == OutputFormat::Wav ? "wav" : o.format == OutputFormat::Csv ? "csv" : "raw";
            outputs.push_back({{"from", ref(o.from)}, {key, o.path}});
        }
        root["outputs"] = outputs;
    }
    // The members come out sorted by key. dump() throws if a text is not valid UTF-8.
    return root.dump(2) + "\n";
}

// Adds the platform's suffix only when the last part of the path has no extension: "fx/gain"
// becomes "fx/gain.dll" or "fx/gain.so", and "fx/gain.v2" stays as it is because ".v2" counts as
// an extension.
std::string libraryFileName(const std::string& path)
{
    if (!pathOfUtf8(path).extension().empty()) return path;
#if defined(_WIN32)
    return path + ".dll";
#else
    return path + ".so";
#endif
}

Patch parsePatch(std::string_view text, const std::string& file_name, const std::string& folder)
{
    checkShape(text, file_name);
    // The recording pass first: it reads the text by its length and names the place of
    // anything that is not JSON, before a document is built.
    const char* last = nullptr;
    LineRecorder recorder(text, &last);
    // Both iterators write to the same variable; the second marks the end and is never moved. The
    // return value is not needed, because a failed parse leaves error_byte set.
    json::sax_parse(TrackingIterator(text.data(), &last), TrackingIterator(text.data() + text.size(), &last), &recorder);
    if (recorder.error_byte)
        throw PatchError(placeOfByte(text, *recorder.error_byte, file_name) + ": bad JSON: " + recorder.error_reason);
    // The name is the last token of the pointer, so it is shown in its escaped form: "a/b" given
    // twice appears as "a~1b".
    if (!recorder.duplicate_path.empty())
        throw PatchError(file_name + ":" + std::to_string(recorder.duplicate_line) + ": \"" +
                         recorder.duplicate_path.substr(recorder.duplicate_path.rfind('/') + 1) +
                         "\" is given twice in one object");
    if (recorder.nul_line != 0)
        throw PatchError(file_name + ":" + std::to_string(recorder.nul_line) +
                         ": a text holds a NUL character (\\u0000), which would cut it short");
    // From here on the text is known to be JSON without repeated keys, so the document's values
    // and the recorded paths correspond one to one.
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        throw PatchError(file_name + ": bad JSON: " + e.what());  // the recording pass saw it first
    }
    return Reader(root, recorder, file_name, folder).read();
}

Patch readPatchFile(const std::string& path)
{
    std::string text, error;
    if (!readInputFile(path, "patch", kLargestPatchBytes, text, &error)) throw PatchError(error);
    // A bare file name has no parent path. The "." put in its place keeps the folder from being
    // empty, which readModule() would take as "no folder to join".
    const std::string folder = utf8OfPath(pathOfUtf8(path).parent_path());
    return parsePatch(text, path, folder.empty() ? "." : folder);
}

}  // namespace modhost
