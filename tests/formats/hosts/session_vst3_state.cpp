// Sets string state of a VST3 plug-in inside a saved Ardour session, as a session saved
// elsewhere would hold it, for the export in another process to restore:
//   session_vst3_state SESSION.ardour PROCESSOR_NAME KEY=VALUE...
// The session keeps the plug-in's state as a preset container in base64 (the header
// "VST3", version, class id, the offset of a chunk list; the component's state; the list
// naming it "Comp"). The component state is the glue's chunk: NUL-ended strings, the
// string states as key and value between begin and end markers, ended by 0xFE. Each KEY
// given must be there already; its value is replaced and everything else kept.
// Writes beside the session and renames over it. Exit 0 when done, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool decode64(const std::string& text, std::string& bytes)
{
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        const char* at = std::strchr(kAlphabet, c);
        if (!at || !c) return false;
        bits = (bits << 6) | static_cast<uint32_t>(at - kAlphabet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

std::string encode64(const std::string& bytes)
{
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0) text.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    while (text.size() % 4) text.push_back('=');
    return text;
}

int64_t readInt64(const std::string& bytes, size_t at)
{
    int64_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void putInt64(std::string& bytes, int64_t value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }

int fail(const std::string& message)
{
    std::fprintf(stderr, "session_vst3_state: %s\n", message.c_str());
    return 1;
}

// The component state with each given key's value replaced; false when a key is missing.
bool replaceStates(const std::string& state, std::map<std::string, std::string> values, std::string& out)
{
    const size_t end = state.find('\xfe');
    if (end == std::string::npos) return false;
    std::vector<std::string> strings;
    for (size_t at = 0; at < end;) {
        const size_t zero = state.find('\0', at);
        if (zero == std::string::npos || zero > end) return false;
        strings.push_back(state.substr(at, zero - at));
        at = zero + 1;
    }
    bool in_states = false;
    for (size_t n = 0; n < strings.size(); ++n) {
        if (strings[n] == "__dpf_state_begin__") in_states = true;
        else if (strings[n] == "__dpf_state_end__") in_states = false;
        else if (in_states && n + 1 < strings.size()) {
            const auto found = values.find(strings[n]);
            if (found != values.end()) {
                strings[n + 1] = found->second;
                values.erase(found);
            }
            ++n;
        }
    }
    if (!values.empty()) return false;
    out.clear();
    for (const std::string& s : strings) {
        out += s;
        out.push_back('\0');
    }
    out += state.substr(end);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return fail("usage: SESSION.ardour PROCESSOR_NAME KEY=VALUE...");
    const std::string path = argv[1];
    std::map<std::string, std::string> values;
    for (int n = 3; n < argc; ++n) {
        const char* equals = std::strchr(argv[n], '=');
        if (!equals || equals == argv[n]) return fail(std::string("bad KEY=VALUE ") + argv[n]);
        values[std::string(argv[n], static_cast<size_t>(equals - argv[n]))] = equals + 1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string session = whole.str();

    const std::string wanted = std::string("name=\"") + argv[2] + "\"";
    size_t at = session.find("<Processor ");
    while (at != std::string::npos) {
        const std::string tag = session.substr(at, session.find('>', at) - at);
        if (tag.find(wanted) != std::string::npos && tag.find("type=\"vst3\"") != std::string::npos) break;
        at = session.find("<Processor ", at + 1);
    }
    if (at == std::string::npos) return fail(std::string("no VST3 processor ") + argv[2]);
    const size_t open = session.find("<chunk>", at);
    const size_t close = session.find("</chunk>", open);
    if (open == std::string::npos || close == std::string::npos) return fail("no chunk");
    const size_t text_start = open + std::strlen("<chunk>");
    std::string container;
    if (!decode64(session.substr(text_start, close - text_start), container)) return fail("the chunk is no base64");
    if (container.size() < 48 || container.compare(0, 4, "VST3") != 0) return fail("the chunk is no preset container");
    const int64_t list = readInt64(container, 40);
    if (list < 48 || static_cast<size_t>(list) + 8 > container.size() || container.compare(list, 4, "List") != 0)
        return fail("no chunk list");
    int32_t entries = 0;
    std::memcpy(&entries, container.data() + list + 4, sizeof entries);
    int64_t comp_offset = -1, comp_size = 0;
    for (int32_t e = 0; e < entries; ++e) {
        const size_t entry = static_cast<size_t>(list) + 8 + static_cast<size_t>(e) * 20;
        if (entry + 20 > container.size()) return fail("short chunk list");
        if (container.compare(entry, 4, "Comp") == 0) {
            comp_offset = readInt64(container, entry + 4);
            comp_size = readInt64(container, entry + 12);
        }
    }
    if (comp_offset != 48 || comp_offset + comp_size > list) return fail("no component state where expected");
    std::string state;
    if (!replaceStates(container.substr(48, static_cast<size_t>(comp_size)), values, state))
        return fail("the component state lacks a key given, or is malformed");

    std::string rebuilt = container.substr(0, 40);
    putInt64(rebuilt, 48 + static_cast<int64_t>(state.size()));
    rebuilt += state;
    rebuilt += "List";
    const int32_t one = 1;
    rebuilt.append(reinterpret_cast<const char*>(&one), sizeof one);
    rebuilt += "Comp";
    putInt64(rebuilt, 48);
    putInt64(rebuilt, static_cast<int64_t>(state.size()));
    session.replace(text_start, close - text_start, encode64(rebuilt));

    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << session;
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write " + path);
    }
    return 0;
}
