// Files, when the library's editor keeps them: the pins whose press opens a save or an
// open dialog are found by pressing each, and the dialogs are answered by the host into
// a temporary folder. Saves are answered with names of every kind (extensions in any
// case, names too long for the editor's buffers, a folder where the file should go, a
// folder that does not exist, a cancel); loads are given files of any bytes; saved files
// are loaded back. The editor must write no file under a name no answer gave, stop
// asking once the user cancels, keep every pin finite whatever a file holds, and a file
// it saved must load back to the pins it was saved from.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "validate/checks.h"
#include "validate/editor_workload.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

namespace fs = std::filesystem;

// The longest folder name made on the way to a long path: well inside what any file
// system takes for one name.
constexpr size_t kLongestFolderName = 150;
// The longest path a save is answered with: beyond what any system's paths reach, so a
// buffer larger than this has no edge worth trying.
constexpr size_t kLongestPathTried = 32768;

int processId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A folder of the check's own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    explicit TempFolder(CheckContext& context)
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) context.abort("no temporary folder: " + error.message());
        for (int k = 0; k < 1000 && m_path.empty(); ++k) {
            const fs::path candidate = base / ("modhost-validate-" + std::to_string(processId()) + "-" + std::to_string(k));
            if (fs::create_directory(candidate, error)) m_path = candidate;
        }
        if (m_path.empty()) context.abort("could not make a folder in " + base.string());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // The part of a path inside the folder, for messages.
    std::string shown(const std::string& path) const
    {
        const std::string root = m_path.string();
        std::string inside = path.compare(0, root.size(), root) == 0 ? path.substr(root.size() + 1) : path;
        if (inside.size() > 60) inside = inside.substr(0, 24) + "..." + inside.substr(inside.size() - 24);
        return "\"" + inside + "\" (" + std::to_string(path.size()) + " characters)";
    }

private:
    fs::path m_path;
};

// What the folder holds: every file with its bytes, every folder as kFolderMark.
const std::string kFolderMark = std::string("\0folder", 7);
using Listing = std::map<std::string, std::string>;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Listing listFolder(const fs::path& folder)
{
    Listing listing;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string path = it->path().string();
        listing[path] = it->is_directory(error) ? kFolderMark : readBytes(it->path());
    }
    return listing;
}

// The editor's file buttons: Bool pins whose press opens a file dialog.
struct FileButtons {
    int save = -1;          // its press shows a save dialog
    int load = -1;          // an open dialog
    std::string extension;  // the save dialog's pattern "*.ext" as ".ext"; none when it offers no such pattern
    size_t path_capacity = 0, title_capacity = 0;  // the save dialog's buffers
};

// A button pressed and let go, as a host's panel does it.
void press(EditorInstance& editor, int pin)
{
    PinValue value = editor.pinValue(pin);
    value.integer = 1;
    editor.setPinValue(pin, value);
    value.integer = 0;
    editor.setPinValue(pin, value);
}

std::string extensionOf(const std::string& pattern)
{
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
    const std::string extension = pattern.substr(1);
    return extension.find_first_of("*?;") == std::string::npos ? extension : std::string();
}

// Presses every Bool pin with every dialog cancelled, and notes which dialog each opens.
FileButtons findFileButtons(CheckContext& context, EditorInstance& editor)
{
    FileButtons buttons;
    DialogAnswers& dialogs = context.dialogs();
    for (const PinInfo& pin : editor.pins()) {
        if (pin.data_type != PinBool) continue;
        dialogs.dropAnswers();
        dialogs.clear();
        press(editor, pin.declared);
        for (const DialogShown& shown : dialogs.dialogs()) {
            if (shown.kind == platform::FileDialogKind::Save && buttons.save < 0) {
                buttons.save = pin.declared;
                buttons.extension = extensionOf(shown.pattern);
                buttons.path_capacity = shown.path_capacity;
                buttons.title_capacity = shown.title_capacity;
            } else if (shown.kind == platform::FileDialogKind::Open && buttons.load < 0) {
                buttons.load = pin.declared;
            }
        }
    }
    dialogs.clear();
    if (buttons.save < 0 && buttons.load < 0) context.skip("no pin of the editor opens a file dialog");
    return buttons;
}

// An editor opened and initialised new, and its file buttons.
struct FileEditor {
    EditorPair pair;
    FileButtons buttons;
};

FileEditor newFileEditor(CheckContext& context)
{
    FileEditor made{newEditor(context), {}};
    made.pair.audio->open();
    made.pair.editor->initialise(false);
    made.buttons = findFileButtons(context, *made.pair.editor);
    return made;
}

DialogAnswer saveAs(const std::string& path) { return {DialogAnswer::Kind::SaveAs, path}; }
DialogAnswer openAnswer(const std::string& path) { return {DialogAnswer::Kind::Open, path}; }
DialogAnswer cancelAnswer() { return {DialogAnswer::Kind::Cancel, {}}; }

std::string withCase(const std::string& text, bool upper)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(upper || i % 2 == 1 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

// A path of exactly `length` characters in the folder, its folders made on the way so
// that each name stays short enough for any file system; empty when the folder's own
// path is longer.
std::string pathOfLength(const TempFolder& folder, size_t length, const std::string& tag)
{
    fs::path at = folder.path();
    for (int depth = 0;; ++depth) {
        const size_t room = length > at.string().size() + 1 ? length - at.string().size() - 1 : 0;
        if (room == 0) return {};
        if (room <= 2 * kLongestFolderName) {
            std::string name = tag;
            name.resize(room, 'x');
            return (at / name).string();
        }
        at /= std::string(kLongestFolderName, static_cast<char>('a' + depth % 26));
        std::error_code ignored;
        fs::create_directories(at, ignored);
    }
}

// One save as a user might answer its dialogs: the answers in order (a cancel at the
// end), and what it tries, for messages.
struct SaveCase {
    std::string what;
    std::vector<DialogAnswer> answers;
};

// A name of `length` characters, for the name buffer's edges.
std::string nameOfLength(size_t length, const std::string& tag)
{
    std::string name = tag;
    name.resize(std::max<size_t>(length, 1), 'y');
    return name;
}

SaveCase saveCase(Random& random, const TempFolder& folder, const FileButtons& buttons, int64_t n)
{
    const std::string ext = buttons.extension;
    const std::string tag = std::to_string(n + 1);
    const size_t path_cap = buttons.path_capacity, title_cap = buttons.title_capacity;
    SaveCase c;
    // The kinds in order first, then any of them.
    constexpr int kKinds = 18;
    const int kind = n < kKinds ? static_cast<int>(n) : random.below(kKinds);
    switch (kind) {
    case 0: c.what = "a name without the extension"; c.answers = {saveAs(folder.file("plain" + tag))}; break;
    case 1: c.what = "a name with the extension"; c.answers = {saveAs(folder.file("named" + tag + ext))}; break;
    case 2:
        c.what = "the extension in other letter cases";
        c.answers = {saveAs(folder.file("cased" + tag + withCase(ext, random.chance(2))))};
        break;
    case 3: c.what = "the extension twice"; c.answers = {saveAs(folder.file("twice" + tag + ext + ext))}; break;
    case 4: c.what = "a name ending in a dot"; c.answers = {saveAs(folder.file("dot" + tag + "."))}; break;
    case 5: c.what = "a name with spaces"; c.answers = {saveAs(folder.file("a name, with spaces (" + tag + ")"))}; break;
    case 6: c.what = "a name of the extension alone"; c.answers = {saveAs(folder.file(ext.empty() ? "x" : ext))}; break;
    case 7:
    case 8:
    case 9: {
        // Full paths at the path buffer's edge: room left for the extension, room for the
        // path alone, no room at all.
        size_t length = 0;
        if (path_cap < ext.size() + 3 || path_cap > kLongestPathTried) {
            // No path buffer to speak of, or one no file system's paths reach.
            c.what = "a path buffer of " + std::to_string(path_cap) + " characters, answered with an ordinary name";
            c.answers = {saveAs(folder.file("ordinary" + tag))};
            break;
        }
        if (kind == 7) length = path_cap - ext.size() - 1 - static_cast<size_t>(random.below(2));
        if (kind == 8) length = path_cap - 1 - static_cast<size_t>(random.below(static_cast<int32_t>(std::max<size_t>(ext.size(), 1))));
        if (kind == 9) length = path_cap + static_cast<size_t>(random.below(3));
        const std::string path = pathOfLength(folder, length, "long" + tag + "-");
        c.what = "a path of " + std::to_string(length) + " characters, the buffer holding " + std::to_string(path_cap);
        if (!path.empty()) c.answers = {saveAs(path)};
        break;
    }
    case 10:
    case 11:
    case 12: {
        // Names at the name buffer's edge, the same three ways.
        size_t length = 0;
        if (kind == 10) length = title_cap - ext.size() - 1;
        if (kind == 11) length = title_cap - 1 - static_cast<size_t>(random.below(static_cast<int32_t>(std::max<size_t>(ext.size(), 1))));
        if (kind == 12) length = title_cap + static_cast<size_t>(random.below(3));
        // No name buffer to speak of, or one with no edge worth trying.
        if (title_cap <= ext.size() + 2 || title_cap > kLongestPathTried) length = 8;
        const std::string name = nameOfLength(length, "title" + tag + "-");
        c.what = "a name of " + std::to_string(name.size()) + " characters, the name buffer holding " + std::to_string(title_cap);
        c.answers = {saveAs(folder.file(name))};
        break;
    }
    case 13: {
        // A folder where the file would go, with and without the extension.
        const std::string path = folder.file("folder" + tag);
        std::error_code ignored;
        fs::create_directory(fs::path(path), ignored);
        fs::create_directory(fs::path(path + ext), ignored);
        c.what = "a folder at the path";
        c.answers = {saveAs(path)};
        if (random.chance(2)) c.answers.push_back(saveAs(folder.file("after-folder" + tag)));
        break;
    }
    case 14:
        c.what = "a folder that does not exist";
        c.answers = {saveAs((folder.path() / ("missing" + tag) / ("name" + tag)).string())};
        if (random.chance(2)) c.answers.push_back(saveAs(folder.file("after-missing" + tag)));
        break;
    case 15: c.what = "a cancel"; break;
    case 16: {
        const std::string path = folder.file("existing" + tag + ext);
        writeBytes(path, "not the editor's");
        c.what = "a file that exists";
        c.answers = {saveAs(path)};
        break;
    }
    default: {
        c.what = "two refused names, then a good one";
        const std::string blocked = folder.file("blocked" + tag);
        std::error_code ignored;
        fs::create_directory(fs::path(blocked), ignored);
        fs::create_directory(fs::path(blocked + ext), ignored);
        c.answers = {saveAs((folder.path() / ("gone" + tag) / "x").string()), saveAs(blocked),
                     saveAs(folder.file("finally" + tag))};
    }
    }
    c.answers.push_back(cancelAnswer());
    return c;
}

void fileSave(CheckContext& context)
{
    Random& random = context.random();
    auto [pair, buttons] = newFileEditor(context);
    EditorInstance& editor = *pair.editor;
    if (buttons.save < 0) context.skip("no pin of the editor opens a save dialog");
    TempFolder folder(context);
    DialogAnswers& dialogs = context.dialogs();
    std::vector<std::string> host_texts = noHostTexts(editor);
    const int64_t rounds = context.scaled(20, 80);
    int64_t written = 0;
    for (int64_t n = 0; n < rounds; ++n) {
        for (int k = random.below(6); k > 0; --k) gestureStep(pair, random, false, host_texts, Steps::UserOnly);
        const SaveCase plan = saveCase(random, folder, buttons, n);
        const std::string when = "save " + std::to_string(n + 1) + " (" + plan.what + ")";
        checkPins(context, editor, host_texts, when + ", before it");

        const Listing before = listFolder(folder.path());
        const std::vector<PinValue> pins_before = pinValues(editor);
        dialogs.dropAnswers();
        dialogs.clear();
        for (const DialogAnswer& answer : plan.answers) dialogs.add(answer);
        press(editor, buttons.save);
        const size_t shown = dialogs.dialogs().size();
        dialogs.dropAnswers();

        // A save asks until a file is written or the user cancels, and not after that.
        const size_t cancel_at = plan.answers.size() - 1;
        if (shown > cancel_at + 1)
            context.fail(when + ": the editor showed " + std::to_string(shown) + " dialogs, asking again after the user cancelled");

        // Every file it wrote is one a dialog answered, with the extension or without.
        std::set<std::string> allowed;
        for (size_t i = 0; i < std::min(shown, plan.answers.size()); ++i) {
            if (plan.answers[i].kind != DialogAnswer::Kind::SaveAs) continue;
            allowed.insert(plan.answers[i].path);
            allowed.insert(plan.answers[i].path + buttons.extension);
        }
        const Listing after = listFolder(folder.path());
        bool wrote = false;
        for (const auto& [path, bytes] : after) {
            const auto was = before.find(path);
            if (was != before.end() && was->second == bytes) continue;
            if (bytes == kFolderMark)
                context.fail(when + ": the save made a folder " + folder.shown(path));
            else if (!allowed.count(path))
                context.fail(when + ": the save wrote " + folder.shown(path) + ", a name no answer gave");
            else
                wrote = true;
        }
        for (const auto& [path, bytes] : before)
            if (!after.count(path)) context.fail(when + ": the save removed " + folder.shown(path));
        written += wrote;

        if (plan.answers.size() == 1 && plan.answers[0].kind == DialogAnswer::Kind::Cancel) {
            // Cancelled at once: nothing changes.
            expectPinsUnchanged(context, editor, pins_before, when);
        }
        checkPins(context, editor, host_texts, when);
    }
    dialogs.clear();
    context.note(std::to_string(rounds) + " saves, " + std::to_string(written) + " of them wrote a file");
}

// Any bytes a file could hold: often a file the editor saved, cut short, grown, or with
// words of it replaced by hostile floats (NaN, infinities, the float limits) and 16-bit
// values of any kind, the words at its end most often; sometimes bytes of no file at all.
std::string hostileBytes(Random& random, const std::string& saved)
{
    const size_t lengths[] = {0, 1, 2, 3, 4, 7, 8, saved.size() > 0 ? saved.size() - 1 : 9, saved.size(),
                              saved.size() + 1, 299, 300};
    const size_t length = random.chance(3) ? random.pick(lengths) : static_cast<size_t>(random.below(301));
    std::string bytes = saved.empty() || random.chance(5) ? std::string() : saved;
    while (bytes.size() < length) bytes += static_cast<char>(random.next());
    bytes.resize(length);
    if (length == 0) return bytes;
    auto put = [&](size_t at, uint32_t value, size_t count) {
        for (size_t i = 0; i < count && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    if (random.chance(8)) {
        // Every word a NaN or an infinity, of any payload.
        for (size_t at = 0; at < length; at += 4) put(at, 0x7F800000u | (random.next() & 0x807FFFFFu), 4);
        return bytes;
    }
    const int16_t words[] = {INT16_MIN, -2, -1, 0, 1, 2, 3, 6, 7, 8, 9, 255, 256, INT16_MAX};
    for (int k = random.below(12); k > 0; --k) {
        // Offsets aligned to the word; a third of them among the last twelve bytes of a
        // saved file, where its settings are most likely kept.
        const size_t tail = saved.size() >= 12 ? saved.size() - 12 : 0;
        const size_t at = !saved.empty() && tail < length && random.chance(3)
                              ? tail + static_cast<size_t>(random.below(static_cast<int32_t>(std::min<size_t>(12, length - tail))))
                              : static_cast<size_t>(random.below(static_cast<int32_t>(length)));
        if (random.chance(2))
            put(at & ~size_t{3}, bitsOf(wildFloat(random, false)), 4);
        else
            put(at & ~size_t{1}, static_cast<uint16_t>(random.chance(2) ? random.pick(words) : static_cast<int16_t>(random.next())), 2);
    }
    return bytes;
}

// A file loaded: no Float pin may hold NaN or an infinity, and no text the editor wrote
// may read as one, the file's own name aside.
void checkLoaded(CheckContext& context, EditorInstance& editor, const std::string& path, const std::string& when)
{
    const std::string title = fileTitleOf(path);
    for (const EditorRequest& request : editor.requests()) {
        if (request.opcode != EditorHostSetPinText || request.index < 0 ||
            static_cast<size_t>(request.index) >= editor.pins().size())
            continue;
        std::string text = request.text;
        for (const std::string& name : {path, title}) {
            for (size_t at = text.find(name); !name.empty() && at != std::string::npos; at = text.find(name))
                text.erase(at, name.size());
        }
        if (holdsNonFiniteNumber(text))
            context.fail(when + ": the editor set \"" + editor.pins()[static_cast<size_t>(request.index)].name + "\" to " +
                         valueText(editor.pins()[static_cast<size_t>(request.index)], PinValue{0, 0.0f, request.text, {}}));
    }
    checkPins(context, editor, std::vector<std::string>(editor.pins().size(), std::string()), when);
}

// Saves through the save button to `path`; the file written, or none.
std::optional<std::string> saveTo(CheckContext& context, EditorInstance& editor, const FileButtons& buttons,
                                  const TempFolder& folder, const std::string& path)
{
    DialogAnswers& dialogs = context.dialogs();
    const Listing before = listFolder(folder.path());
    dialogs.dropAnswers();
    dialogs.clear();
    dialogs.add(saveAs(path));
    dialogs.add(cancelAnswer());
    press(editor, buttons.save);
    dialogs.dropAnswers();
    for (const auto& [written, bytes] : listFolder(folder.path())) {
        const auto was = before.find(written);
        if (bytes != kFolderMark && (was == before.end() || was->second != bytes)) return written;
    }
    return std::nullopt;
}

void loadFrom(CheckContext& context, EditorInstance& editor, const FileButtons& buttons, const DialogAnswer& answer)
{
    DialogAnswers& dialogs = context.dialogs();
    dialogs.dropAnswers();
    dialogs.clear();
    dialogs.add(answer);
    editor.clearRequests();
    press(editor, buttons.load);
    dialogs.dropAnswers();
}

void fileLoad(CheckContext& context)
{
    Random& random = context.random();
    auto [pair, buttons] = newFileEditor(context);
    EditorInstance& editor = *pair.editor;
    if (buttons.load < 0) context.skip("no pin of the editor opens an open dialog");
    TempFolder folder(context);
    std::vector<std::string> host_texts = noHostTexts(editor);

    // A file of the editor's own to spoil, when it saves.
    std::string saved;
    if (buttons.save >= 0) {
        if (const auto written = saveTo(context, editor, buttons, folder, folder.file("saved" + buttons.extension)))
            saved = readBytes(fs::path(*written));
    }
    const std::vector<int> inputs = audioInputs(*pair.audio);
    const int64_t rounds = context.scaled(30, 400);
    for (int64_t n = 0; n < rounds; ++n) {
        std::string when = "load " + std::to_string(n + 1);
        const std::string path = folder.file("bytes" + std::to_string(n % 4) + buttons.extension);
        const int kind = random.below(16);
        DialogAnswer answer = openAnswer(path);
        if (kind == 0) {
            when += " (cancelled)";
            answer = cancelAnswer();
        } else if (kind == 1) {
            when += " (no such file)";
            answer = openAnswer(folder.file("no-such-file" + buttons.extension));
        } else if (kind == 2) {
            when += " (a folder at the path)";
            const std::string at = folder.file("a-folder" + buttons.extension);
            std::error_code ignored;
            fs::create_directory(fs::path(at), ignored);
            answer = openAnswer(at);
        } else {
            const std::string bytes = hostileBytes(random, saved);
            when += " (a file of " + std::to_string(bytes.size()) + " bytes)";
            if (!writeBytes(path, bytes)) context.abort(when + ": the host could not write " + path);
        }
        const std::vector<PinValue> pins_before = pinValues(editor);
        loadFrom(context, editor, buttons, answer);
        if (kind <= 2) {
            // Nothing read: the patch stays as it was.
            expectPinsUnchanged(context, editor, pins_before, when);
        }
        checkLoaded(context, editor, answer.path, when);

        // The engine plays what the editor made of the file as finite samples.
        pair.audio->clearOutputs();
        if (!inputs.empty()) pair.audio->setSource(inputs[0], makeSource(randomEdges(random, 4096, {0.0f, 1.0f}, 4)));
        pair.audio->run(4096);
        if (auto bad = firstNonFinite(*pair.audio))
            context.fail(when + ": output \"" + pair.audio->pins()[static_cast<size_t>(bad->first)].name +
                         "\" not finite at frame " + std::to_string(bad->second));
        // And the editor goes on: painted, then dragged.
        const WindowInfo window = editor.window();
        editor.setWindowSize(160, 100);
        editor.paintPicture();
        editor.setWindowSize(window.width, window.height);
        for (int k = random.below(4); k > 0; --k) gestureStep(pair, random, false, host_texts, Steps::UserOnly);
        checkPins(context, editor, host_texts, when + ", then a few gestures");
    }
    context.dialogs().clear();
    context.note(std::to_string(rounds) + " loads" + (saved.empty() ? "" : ", most of a spoilt file the editor saved"));
}

// A text as the numbers it holds and the characters between them: "(1.0,0.0)" and
// "(1.00000,-0.00000)" are the same nodes, written in another form.
struct TextToken {
    bool number;
    double value;
    char c;
    bool operator==(const TextToken& other) const
    {
        return number == other.number && (number ? value == other.value : c == other.c);
    }
};

std::vector<TextToken> textTokens(const std::string& text)
{
    std::vector<TextToken> tokens;
    const char* at = text.c_str();
    const char* const end = at + text.size();
    while (at < end) {
        const bool starts = std::isdigit(static_cast<unsigned char>(at[0])) ||
                            ((at[0] == '-' || at[0] == '+' || at[0] == '.') && at + 1 < end &&
                             (std::isdigit(static_cast<unsigned char>(at[1])) || at[1] == '.'));
        char* stop = nullptr;
        const double value = starts ? std::strtod(at, &stop) : 0.0;
        if (starts && stop > at) {
            tokens.push_back({true, value, 0});
            at = stop;
        } else {
            tokens.push_back({false, 0.0, *at++});
        }
    }
    return tokens;
}

bool sameLoadedValue(const PinInfo& pin, const PinValue& saved, const PinValue& loaded)
{
    if (pin.data_type == PinText) return saved.text == loaded.text || textTokens(saved.text) == textTokens(loaded.text);
    return samePinValue(pin, saved, loaded);
}

// Loaded back: every pin the load wrote, and every pin the audio module shares, holds
// what it held when the file was saved (a text the same numbers); a text that names the
// file is the file's.
void compareLoaded(CheckContext& context, EditorInstance& editor, const std::vector<PinValue>& saved,
                   const std::string& path, const std::string& when)
{
    std::vector<bool> written(editor.pins().size(), false);
    for (const EditorRequest& request : editor.requests())
        if ((request.opcode == EditorHostSetPinValue || request.opcode == EditorHostSetPinText) && request.index >= 0 &&
            static_cast<size_t>(request.index) < written.size())
            written[static_cast<size_t>(request.index)] = true;
    const std::string title = fileTitleOf(path);
    int64_t wrote = 0;
    for (const PinInfo& pin : editor.pins()) {
        const size_t i = static_cast<size_t>(pin.declared);
        wrote += written[i];
        if (pin.data_type == PinAudio || !(written[i] || pin.slot >= 0)) continue;
        const PinValue& now = editor.pinValue(pin.declared);
        if (pin.data_type == PinText && (now.text == title || now.text == path)) continue;
        if (!sameLoadedValue(pin, saved[i], now))
            context.fail(when + ": pin \"" + pin.name + "\" holds " + valueText(pin, now) + " where it held " +
                         valueText(pin, saved[i]) + " when the file was saved");
    }
    if (wrote == 0) context.fail(when + ": the load wrote no pin");
}

void fileRoundTrip(CheckContext& context)
{
    Random& random = context.random();
    const FileButtons buttons = newFileEditor(context).buttons;
    if (buttons.save < 0 || buttons.load < 0) context.skip("the editor does not both save and load files");
    TempFolder folder(context);
    const int64_t rounds = context.scaled(4, 40);
    for (int64_t n = 0; n < rounds; ++n) {
        const std::string when = "round " + std::to_string(n + 1);
        EditorPair saving = newEditor(context);
        std::vector<std::string> host_texts = noHostTexts(*saving.editor);
        setWindow(*saving.editor, random);
        saving.audio->open();
        saving.editor->initialise(false);
        // The user's gestures alone: a host writing the editor's pins behind its back
        // leaves a patch the editor does not hold, so no file of it either.
        for (int64_t k = context.scaled(10, 200); k > 0; --k) gestureStep(saving, random, false, host_texts, Steps::UserOnly);
        const std::string path = folder.file("trip" + std::to_string(n + 1) + buttons.extension);
        const std::optional<std::string> file = saveTo(context, *saving.editor, buttons, folder, path);
        if (!file) {
            context.fail(when + ": a save to " + folder.shown(path) + " wrote no file");
            continue;
        }
        const std::vector<PinValue> saved = pinValues(*saving.editor);

        // Into the same editor, changed since.
        for (int64_t k = 1 + random.below(20); k > 0; --k) gestureStep(saving, random, false, host_texts, Steps::UserOnly);
        loadFrom(context, *saving.editor, buttons, openAnswer(*file));
        compareLoaded(context, *saving.editor, saved, *file, when + ", loaded back into the editor that saved it");

        // Into another editor, of a patch of its own.
        EditorPair other = newEditor(context);
        std::vector<std::string> other_texts = noHostTexts(*other.editor);
        setWindow(*other.editor, random);
        other.audio->open();
        other.editor->initialise(false);
        for (int k = random.below(20); k > 0; --k) gestureStep(other, random, false, other_texts, Steps::UserOnly);
        loadFrom(context, *other.editor, buttons, openAnswer(*file));
        compareLoaded(context, *other.editor, saved, *file, when + ", loaded into another editor");
    }
    context.dialogs().clear();
    context.note(std::to_string(rounds) + " files saved and loaded back twice");
}

}  // namespace

std::vector<Check> fileChecks()
{
    return {
        {"file-save", "saves answered with names of every kind: no file under a name not given, no dialog after a cancel",
         fileSave},
        {"file-load", "files of any bytes loaded: every pin finite, the engine's output too", fileLoad},
        {"file-round-trip", "a saved file loads back to the pins it was saved from", fileRoundTrip},
    };
}

}  // namespace modhost::validate
