// Envelope files through the host: the dialogs the editor shows, the bytes it writes,
// the messages and retries of a save, and what a load takes from a file. Natively the
// dialogs reach the test through the platform library; under Wine the DLL calls the
// common dialogs and the file functions itself, its dialog calls answered by the host.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "editor_fixture.h"
#include "platform/files.h"
#include "support/bits.h"
#include "velmora/editor/node_text.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kCaption[] = "Error: File not saved";
constexpr char kAccessDenied[] = "Access to file has been denied.\nPlease use a different file name.";
constexpr char kReadOnly[] = "File is read only.\nPlease use a different file name.";
constexpr char kTooLong[] = "The file name is too long.\nPlease use a shorter file name.";

#if defined(_WIN32)
int processId() { return _getpid(); }
#else
int processId() { return ::getpid(); }
#endif

// The fields of an envelope file, read and written at the offsets of its layout,
// little-endian, without the editor's code.
struct FileFields {
    std::array<float, 8> level{}, rate{};
    std::array<float, 9> x{}, y{};
    int16_t sustain = 0, end = 0;
    std::array<int16_t, 2> reserved{};
    int16_t invert = 0, amp_mod = 0;
};

uint32_t word32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
float real32(const std::string& bytes, size_t at)
{
    return test_support::floatOfBits(word32(bytes, at));
}
int16_t word16(const std::string& bytes, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

FileFields fieldsOf(const std::string& bytes)
{
    FileFields f;
    EXPECT_EQ(bytes.size(), 148u);
    if (bytes.size() < 148) return f;
    for (size_t s = 0; s < 8; ++s) {
        f.level[s] = real32(bytes, 4 * s);
        f.rate[s] = real32(bytes, 32 + 4 * s);
    }
    for (size_t k = 0; k < 9; ++k) {
        f.x[k] = real32(bytes, 64 + 8 * k);
        f.y[k] = real32(bytes, 68 + 8 * k);
    }
    f.sustain = word16(bytes, 136);
    f.end = word16(bytes, 138);
    f.reserved = {word16(bytes, 140), word16(bytes, 142)};
    f.invert = word16(bytes, 144);
    f.amp_mod = word16(bytes, 146);
    return f;
}

std::string bytesOf(const FileFields& f)
{
    std::string out;
    auto put32 = [&](float value) {
        const uint32_t bits = test_support::bits(value);
        for (int i = 0; i < 4; ++i) out += static_cast<char>(bits >> (8 * i));
    };
    auto put16 = [&](int16_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    for (float v : f.level) put32(v);
    for (float v : f.rate) put32(v);
    for (size_t k = 0; k < 9; ++k) {
        put32(f.x[k]);
        put32(f.y[k]);
    }
    for (int16_t v : {f.sustain, f.end, f.reserved[0], f.reserved[1], f.invert, f.amp_mod}) put16(v);
    return out;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The nodes a node text describes, read with the editor's own reader.
std::array<velmora::EnvelopeNode, velmora::kNodes> nodesOf(const std::string& text)
{
    auto record = velmora::EnvelopeRecord::initial();
    velmora::readNodeText(text, record.node);
    return record.node;
}

using Answer = modhost::DialogAnswer;
Answer saveAs(std::string path) { return {Answer::Kind::SaveAs, std::move(path)}; }
Answer openAt(std::string path) { return {Answer::Kind::Open, std::move(path)}; }
const Answer kCancel{Answer::Kind::Cancel, {}};

}  // namespace

// Every file of a test lives in a folder of its own, which is the working folder while
// the test runs, so that dialog answers are plain names.
class EnvelopeFiles : public EditorHost {
protected:
    void SetUp() override
    {
        EditorHost::SetUp();
        home = fs::current_path();
        dir = fs::temp_directory_path() / ("velmora_files_" + std::to_string(processId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(home);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A button on the host's panel: pressed, then released.
    void press(const std::string& button)
    {
        set(button, "1");
        set(button, "0");
    }
    void answer(std::initializer_list<Answer> answers)
    {
        for (const Answer& a : answers) dialogs.add(a);
    }
    // The texts of the messages shown, each checked for the save caption.
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const modhost::MessageShown& m : dialogs.messages()) {
            EXPECT_EQ(m.caption, kCaption);
            texts.push_back(m.text);
        }
        return texts;
    }
    size_t pinWrites() const
    {
        return requests(EditorHostSetPinText).size() + requests(EditorHostSetPinValue).size();
    }
    // A fresh patch whose editor has just loaded these bytes.
    void loadBytes(const std::string& bytes, float rate = 44100.0f)
    {
        writeFile("given.tr8", bytes);
        start(false, {}, rate);
        answer({openAt("given.tr8")});
        press("Load");
    }

    fs::path home, dir;
};

TEST_F(EnvelopeFiles, SaveThenLoadKeepsTheShapeAndStagesAndThePresentAmpMod)
{
    start(false);
    gesture("drag node 1 by 20,-50");
    gesture("drag node 3 by 10,-80");
    set("Sustain Seg", "1");
    set("End Seg", "5");
    set("Invert", "1");
    const std::string nodes = text("nodes"), params = text("EnvParams");
    answer({saveAs("shape")});
    press("Save");
    const std::string saved = readFile("shape.tr8");
    ASSERT_EQ(saved.size(), 148u);
    const FileFields f = fieldsOf(saved);
    const auto dragged = nodesOf(nodes);
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(f.x[k], dragged[k].x) << k;
        EXPECT_EQ(f.y[k], dragged[k].y) << k;
    }
    // Stage 0 rises from the bottom to half way over 20 units of 10 ms at 44100 Hz.
    EXPECT_EQ(f.level[0], 0.5f);
    EXPECT_FLOAT_EQ(f.rate[0], 0.5f / 8820.0f);
    EXPECT_EQ(f.sustain, 1);
    EXPECT_EQ(f.end, 5);
    EXPECT_EQ(f.invert, 1);
    EXPECT_EQ(f.amp_mod, 0);
    EXPECT_EQ(f.reserved, (std::array<int16_t, 2>{0, 0}));
    EXPECT_EQ(text("File Name"), "shape");

    start(false);  // another patch, in Mod mode
    set("Amp/Mod", "1");
    answer({openAt("shape.tr8")});
    press("Load");
    EXPECT_EQ(text("nodes"), nodes);
    EXPECT_EQ(text("EnvParams"), params);
    EXPECT_EQ(integer("Sustain Seg"), 1);
    EXPECT_EQ(integer("End Seg"), 5);
    EXPECT_EQ(integer("Invert"), 1);
    EXPECT_EQ(integer("Amp/Mod"), 1);
    EXPECT_EQ(text("File Name"), "shape.tr8");

    // The editor kept the pin's "Amp/Mod", not the file's: saving again shows it.
    answer({saveAs("again.tr8")});
    press("Save");
    std::string again = readFile("again.tr8");
    ASSERT_EQ(again.size(), 148u);
    EXPECT_EQ(fieldsOf(again).amp_mod, 1);
    again[146] = 0;
    EXPECT_TRUE(again == saved);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(EnvelopeFiles, DialogsOfferTheFilterFlagsAndBuffersAndACancelChangesNothing)
{
    start(false);
    const std::string nodes = text("nodes"), params = text("EnvParams");
    editor->clearRequests();
    press("Save");  // no answers: both dialogs are cancelled
    press("Load");
    struct Expected {
        platform::FileDialogKind kind;
        int32_t filter_index;
        uint32_t flags;
    };
    const Expected expected[] = {{platform::FileDialogKind::Save, 0, 0x2000A}, {platform::FileDialogKind::Open, 1, 0x1800}};
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    // The path the host resolved the pin's name to is what both propose.
    const std::string resolved = (fs::current_path() / "Envelope001.tr8").lexically_normal().string();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const modhost::DialogShown& d = dialogs.dialogs()[i];
        EXPECT_EQ(d.kind, expected[i].kind);
        EXPECT_EQ(d.filter_name, "Tarrow 8-Stage Envelope Files");
        EXPECT_EQ(d.pattern, "*.tr8");
        EXPECT_EQ(d.filter_index, expected[i].filter_index);
        EXPECT_EQ(d.flags, expected[i].flags);
        EXPECT_EQ(d.path_capacity, 300u);
        EXPECT_EQ(d.title_capacity, 260u);
        EXPECT_EQ(d.proposed, resolved);
        EXPECT_FALSE(d.answer);
    }
    EXPECT_EQ(pinWrites(), 0u);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(text("nodes"), nodes);
    EXPECT_EQ(text("EnvParams"), params);
    EXPECT_EQ(text("File Name"), "Envelope001.tr8");
}

TEST_F(EnvelopeFiles, SaveAppendsTheExtensionUnlessThePathEndsInItExactly)
{
    fs::create_directory("sub");
    struct Case {
        const char* answer;
        const char* written;
        const char* file_name;  // pin "File Name": the name as chosen, without its folder
    };
    const Case cases[] = {
        {"plain.tr8", "plain.tr8", "plain.tr8"},
        {"typed", "typed.tr8", "typed"},
        {"caps.TR8", "caps.TR8.tr8", "caps.TR8"},
        {"near.tr8x", "near.tr8x.tr8", "near.tr8x"},
        {".tr8", ".tr8.tr8", ".tr8"},  // four characters or fewer are always extended
        {"sub/named", "sub/named.tr8", "named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        start(false);
        answer({saveAs(c.answer)});
        press("Save");
        EXPECT_EQ(fs::exists(c.written) ? fs::file_size(c.written) : std::uintmax_t{0}, 148u);
        EXPECT_EQ(text("File Name"), c.file_name);
        EXPECT_TRUE(dialogs.messages().empty());
        EXPECT_EQ(dialogs.answersLeft(), 0u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6);
}

TEST_F(EnvelopeFiles, ANameTooLongForTheBuffersIsRefusedWithAMessageAndAskedAgain)
{
    struct Case {
        const char* what;
        std::string answer;
        bool path_kept;  // the dialog handed the path over, so it is proposed next
    };
    const Case cases[] = {
        {"296 characters leave no room for the extension", std::string(290, 'f') + "/name1", true},
        {"a name of 260 characters overruns the title", "t/" + std::string(260, 'n'), false},
        {"301 characters overrun the path", std::string(295, 'f') + "/n.tr8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(false);
        dialogs.clear();
        answer({saveAs(c.answer), kCancel});
        press("Save");
        EXPECT_EQ(messageTexts(), std::vector<std::string>{kTooLong});
        ASSERT_EQ(dialogs.dialogs().size(), 2u);
        EXPECT_EQ(dialogs.dialogs()[1].proposed, c.path_kept ? c.answer : dialogs.dialogs()[0].proposed);
        EXPECT_EQ(text("File Name"), "Envelope001.tr8");
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(EnvelopeFiles, APathOf295CharactersStillTakesTheExtension)
{
    // 299 characters with ".tr8": the most the path buffer holds.
    const std::string folder(200, 'f');
    fs::create_directory(folder);
    const std::string chosen = folder + "/" + std::string(94, 'n');
    ASSERT_EQ(chosen.size(), 295u);
    start(false);
    answer({saveAs(chosen), kCancel});
    press("Save");
#if defined(_WIN32)
    // The system's ANSI file functions stop at 259 characters.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"File error 206"});
#else
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(fs::file_size(chosen + ".tr8"), 148u);
    EXPECT_EQ(text("File Name"), std::string(94, 'n'));
#endif
}

TEST_F(EnvelopeFiles, ACreateThatFailsShowsWhyAndTheDialogComesBackUntilAFileIsWrittenOrACancel)
{
    fs::create_directory("folder.tr8");
    writeFile("plain", "not a folder");
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
        size_t dialogs_shown;
        const char* written;  // nullptr: none
    };
    const Case cases[] = {
        {"a folder at the path", {saveAs("folder.tr8"), kCancel}, {kAccessDenied}, 2, nullptr},
        {"a folder on the way is missing", {saveAs("missing/x"), saveAs("good")}, {"File error 3"}, 2, "good.tr8"},
        {"the path runs through a file", {saveAs("plain/x"), kCancel}, {"File error 3"}, 2, nullptr},
        {"one failure after another",
         {saveAs("folder.tr8"), saveAs("missing/x"), saveAs("plain/x"), saveAs("good")},
         {kAccessDenied, "File error 3", "File error 3"},
         4,
         "good.tr8"},
        {"no answer left cancels", {saveAs("folder.tr8")}, {kAccessDenied}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("good.tr8");
        start(false);
        dialogs.clear();
        for (const Answer& a : c.answers) dialogs.add(a);
        press("Save");
        EXPECT_EQ(messageTexts(), c.messages);
        EXPECT_EQ(dialogs.dialogs().size(), c.dialogs_shown);
        EXPECT_EQ(fs::exists("good.tr8"), c.written != nullptr);
        EXPECT_EQ(text("File Name"), c.written ? "good" : "Envelope001.tr8");
    }
}

TEST_F(EnvelopeFiles, AFailedWriteShowsWhyLeavesTheCreatedFileAndAsksAgain)
{
    // A name linked to /dev/full: creating it works, every write fails for want of room.
#if defined(_WIN32)
    // A Windows program under Wine cannot make such a link: the ctest fixture full_device
    // makes it beside the tests and names it here.
    const char* const linked = std::getenv("VELMORA_FULL_DEVICE");
    if (!linked) GTEST_SKIP() << "needs a name linked to /dev/full, which the ctest fixture full_device makes";
    const fs::path full = linked;
#else
    const fs::path full = dir / "full_device.tr8";
    fs::create_symlink("/dev/full", full);
#endif
    start(false);
    answer({saveAs(full.string()), saveAs("good")});
    press("Save");
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"File error 112"}) << full << " is to be linked to /dev/full";
    EXPECT_EQ(fs::file_size("good.tr8"), 148u);
    EXPECT_EQ(text("File Name"), "good");

#if !defined(_WIN32)
    // The file layer's own failures, injected after the file is created.
    struct Case {
        int errno_code;
        const char* message;
    };
    const Case cases[] = {{EROFS, kReadOnly}, {ENOSPC, "File error 112"}, {EIO, "File error 29"}, {EBADF, "File error 6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove("made.tr8");
        fs::remove("good.tr8");
        start(false);
        dialogs.clear();
        answer({saveAs("made"), saveAs("good")});
        platform::failNextWrite(c.errno_code);
        press("Save");
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
        ASSERT_TRUE(fs::exists("made.tr8"));
        EXPECT_EQ(fs::file_size("made.tr8"), 0u);
        EXPECT_EQ(fs::file_size("good.tr8"), 148u);
        EXPECT_EQ(dialogs.dialogs().size(), 2u);
        EXPECT_EQ(dialogs.dialogs()[1].proposed, "made.tr8");
    }
#endif
}

TEST_F(EnvelopeFiles, AShortFileReplacesItsLeadingBytesAndALongOneIsReadTo148)
{
    FileFields given;
    for (size_t k = 0; k < 9; ++k) {
        given.x[k] = 10.0f * static_cast<float>(k) + 5.0f;
        given.y[k] = 10.0f * static_cast<float>(k);
    }
    given.sustain = 2;
    given.end = 6;
    given.reserved = {7, -3};
    given.invert = 1;
    given.amp_mod = 1;
    const std::string whole = bytesOf(given);
    const auto initial = velmora::EnvelopeRecord::initial();

    for (size_t length : {0u, 50u, 68u, 72u, 140u, 146u, 148u, 200u}) {
        SCOPED_TRACE(length);
        const std::string bytes = length <= 148 ? whole.substr(0, length) : whole + std::string(length - 148, '\x7F');
        loadBytes(bytes);
        EXPECT_EQ(text("File Name"), "given.tr8");
        const auto nodes = nodesOf(text("nodes"));
        for (size_t k = 0; k < 9; ++k) {
            const size_t at = 64 + 8 * k;
            EXPECT_EQ(nodes[k].x, length >= at + 4 ? given.x[k] : initial.node[k].x) << k;
            EXPECT_EQ(nodes[k].y, length >= at + 8 ? given.y[k] : initial.node[k].y) << k;
        }
        EXPECT_EQ(integer("Sustain Seg"), length >= 138 ? 2 : 8);
        EXPECT_EQ(integer("End Seg"), length >= 140 ? 6 : 7);
        EXPECT_EQ(integer("Invert"), length >= 146 ? 1 : 0);
        EXPECT_EQ(integer("Amp/Mod"), 0);
        // The reserved words travel on into the next file.
        answer({saveAs("again.tr8")});
        press("Save");
        const FileFields again = fieldsOf(readFile("again.tr8"));
        EXPECT_EQ(again.reserved[0], length >= 142 ? 7 : 0);
        EXPECT_EQ(again.reserved[1], length >= 144 ? -3 : 0);
        EXPECT_EQ(again.amp_mod, 0);
    }
}

TEST_F(EnvelopeFiles, RatesAreRecomputedAtThePresentSampleRate)
{
    start(false, {}, 44100.0f);
    gesture("drag node 1 by 20,-50");
    const std::string nodes = text("nodes");
    answer({saveAs("at44100.tr8")});
    press("Save");
    const FileFields saved = fieldsOf(readFile("at44100.tr8"));
    EXPECT_FLOAT_EQ(saved.rate[0], 0.5f / 8820.0f);

    // The same nodes given as text to an editor at 48000 Hz: the parameters a load
    // there must send.
    start(false, {}, 48000.0f);
    set("nodes", nodes);
    const std::string at48000 = text("EnvParams");
    EXPECT_EQ(at48000.rfind("0.5,5.208333e-005,", 0), 0u) << at48000;

    start(false, {}, 48000.0f);
    answer({openAt("at44100.tr8")});
    press("Load");
    EXPECT_EQ(text("EnvParams"), at48000);
    answer({saveAs("at48000.tr8")});
    press("Save");
    EXPECT_FLOAT_EQ(fieldsOf(readFile("at48000.tr8")).rate[0], 0.5f / 9600.0f);
}

TEST_F(EnvelopeFiles, ALoadedFilesOddNodesAreUsedAsTheyAreUntilOneIsDragged)
{
    FileFields given;
    given.x = {-5.0f, 50.0f, 30.0f, 20.0f, 40.0f, 1000.0f, 60.0f, 70.0f, 80.0f};
    given.y = {-20.0f, 150.0f, 50.0f, 300.0f, 50.0f, 100.0f, -10.0f, 100.0f, 100.0f};
    given.sustain = 8;
    given.end = 7;
    loadBytes(bytesOf(given));
    const std::string loaded_nodes = text("nodes"), loaded_params = text("EnvParams");
    auto nodes = nodesOf(loaded_nodes);
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(nodes[k].x, given.x[k]) << k;
        EXPECT_EQ(nodes[k].y, given.y[k]) << k;
    }
    // The parameters are those of these very nodes, as node text gives them.
    {
        EditorHost::Pins same{{"nodes", loaded_nodes}, {"End Seg", "7"}, {"Sustain Seg", "8"}};
        start(true, same);
        EXPECT_EQ(text("EnvParams"), loaded_params);
        loadBytes(bytesOf(given));
    }

    // A drag limits the dragged node only: up to the top, the others as they were.
    gesture("drag node 4 by 0,-200");
    nodes = nodesOf(text("nodes"));
    EXPECT_EQ(nodes[4].y, 0.0f);
    EXPECT_EQ(nodes[4].x, 40.0f);
    for (size_t k : {0u, 1u, 2u, 3u, 5u, 6u}) {
        EXPECT_EQ(nodes[k].x, given.x[k]) << k;
        EXPECT_EQ(nodes[k].y, given.y[k]) << k;
    }
}

TEST_F(EnvelopeFiles, ALoadedFilesNodesAreMadeFiniteAndItsStageWordsGoToThePinsAsTheyAre)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float x2, y2;
        int16_t sustain, end, invert;
        float want_x2, want_y2;
    };
    const Case cases[] = {
        {"values that are not finite are 0", nan, inf, 1, 5, 0, 0.0f, 0.0f},
        {"and so is minus infinity", -inf, nan, 1, 5, 0, 0.0f, 0.0f},
        {"stage words past the tables", 20.0f, 50.0f, 100, 9, 5, 20.0f, 50.0f},
        {"negative stage words", 20.0f, 50.0f, -1, -2, -3, 20.0f, 50.0f},
        {"the last stage may sustain", 20.0f, 50.0f, 7, 7, 0, 20.0f, 50.0f},
        {"the ends of the 16-bit range", 20.0f, 50.0f, -32768, 32767, 32767, 20.0f, 50.0f},
        {"and the other way round", 20.0f, 50.0f, 32767, -32768, -32768, 20.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFields given;
        for (size_t k = 0; k < 9; ++k) {
            given.x[k] = 10.0f * static_cast<float>(k);
            given.y[k] = k % 2 ? 20.0f : 100.0f;
        }
        given.x[2] = c.x2;
        given.y[2] = c.y2;
        given.sustain = c.sustain;
        given.end = c.end;
        given.invert = c.invert;
        loadBytes(bytesOf(given));
        const auto nodes = nodesOf(text("nodes"));
        EXPECT_EQ(nodes[2].x, c.want_x2);
        EXPECT_EQ(nodes[2].y, c.want_y2);
        EXPECT_EQ(integer("Sustain Seg"), c.sustain);
        EXPECT_EQ(integer("End Seg"), c.end);
        EXPECT_EQ(integer("Invert"), c.invert);
        for (const std::string& t : {text("nodes"), text("EnvParams")}) {
            EXPECT_EQ(t.find("nan"), std::string::npos) << t;
            EXPECT_EQ(t.find("inf"), std::string::npos) << t;
        }
        // No stage at or before a negative end stage: eight flat stages at 0.
        if (c.end < 0) {
            EXPECT_EQ(text("EnvParams"), repeated("0.,0,", 8));
        }

        // The editor paints such words and the engine plays them, within their tables
        // (the sanitizer build checks every index into them).
        EXPECT_TRUE(editor->paintPicture());
        gesture("press 20,20");
        EXPECT_TRUE(editor->paintPicture());
        gesture("release 20,20");
        audio->setSource(audio->findPin("Gate"), modhost::makeEdges(0.0f, {{10, 1.0f}, {3000, 0.0f}, {5000, 1.0f}}));
        audio->run(12000);
        const std::vector<float> out = audio->output(audio->findPin("Envelope Out"));
        ASSERT_EQ(out.size(), 12000u);
        for (float v : out) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

TEST_F(EnvelopeFiles, AFileThatCannotBeOpenedChangesOnlyTheNamesTheSaveProposes)
{
    fs::create_directory("folder.tr8");
    for (const char* chosen : {"missing.tr8", "folder.tr8"}) {
        SCOPED_TRACE(chosen);
        start(false);
        gesture("drag node 1 by 20,-50");
        const std::string nodes = text("nodes"), params = text("EnvParams");
        editor->clearRequests();
        answer({openAt(chosen)});
        press("Load");
        EXPECT_EQ(pinWrites(), 0u);
        EXPECT_EQ(text("nodes"), nodes);
        EXPECT_EQ(text("EnvParams"), params);
        EXPECT_EQ(text("File Name"), "Envelope001.tr8");
        EXPECT_TRUE(dialogs.messages().empty());
        // The path the load tried is what the save dialog now proposes.
        answer({kCancel});
        press("Save");
        EXPECT_EQ(dialogs.dialogs().back().proposed, chosen);
    }
}

#if !defined(_WIN32)
TEST_F(EnvelopeFiles, APipeAtThePathNeverHoldsTheEditor)
{
    // Without a writer a pipe has nothing to read, and without a reader nothing takes
    // a write: both come back at once instead of waiting.
    ASSERT_EQ(::mkfifo("pipe.tr8", 0600), 0);
    start(false);
    gesture("drag node 1 by 20,-50");
    const std::string nodes = text("nodes");
    answer({openAt("pipe.tr8"), saveAs("pipe.tr8"), kCancel});
    press("Load");
    EXPECT_EQ(text("nodes"), nodes);
    EXPECT_EQ(text("File Name"), "pipe.tr8");
    press("Save");
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"File error 31"});
}
#endif
