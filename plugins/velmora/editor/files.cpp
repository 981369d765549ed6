// Envelope files: the record's 148-byte image saved and loaded through the file
// dialogs, the save's error messages and its retry, and the path the dialogs propose.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ansi_text.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "velmora/editor/gui_module.h"

namespace velmora {
namespace {

constexpr char kFilterName[] = "Tarrow 8-Stage Envelope Files";
constexpr char kFilterPattern[] = "*.tr8";
constexpr std::string_view kExtension = ".tr8";
constexpr int32_t kLoadFilterIndex = 1;

constexpr char kSaveErrorCaption[] = "Error: File not saved";
constexpr char kAccessDeniedText[] = "Access to file has been denied.\nPlease use a different file name.";
constexpr char kReadOnlyText[] = "File is read only.\nPlease use a different file name.";
// A chosen name the buffers cannot hold, or cannot hold with its extension: refused
// whole, so that no file is ever written under a name cut short.
constexpr char kNameTooLongText[] = "The file name is too long.\nPlease use a shorter file name.";

constexpr uint32_t kSaveFlags = platform::kOverwritePrompt | platform::kNoChangeDir | platform::kNoNetworkButton;
constexpr uint32_t kLoadFlags = platform::kPathMustExist | platform::kFileMustExist;
static_assert(kSaveFlags == 0x2000A && kLoadFlags == 0x1800);

using FileImage = std::array<uint8_t, kEnvelopeFileBytes>;

// The image is written and read field by field, little-endian, so that it is the same
// bytes whatever the target's own layout and byte order.
class ImageWriter {
public:
    explicit ImageWriter(FileImage& image) : m_image(image) {}
    void word16(int16_t value) { bytes(static_cast<uint16_t>(value), 2); }
    void real(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        bytes(bits, 4);
    }

private:
    void bytes(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) m_image[m_at++] = static_cast<uint8_t>(value >> (8 * i));
    }
    FileImage& m_image;
    size_t m_at = 0;
};

class ImageReader {
public:
    explicit ImageReader(const FileImage& image) : m_image(image) {}
    int16_t word16() { return static_cast<int16_t>(static_cast<uint16_t>(bytes(2))); }
    float real()
    {
        const uint32_t bits = bytes(4);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    uint32_t bytes(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(m_image[m_at++]) << (8 * i);
        return value;
    }
    const FileImage& m_image;
    size_t m_at = 0;
};

FileImage fileImage(const EnvelopeRecord& record)
{
    FileImage image{};
    ImageWriter out(image);
    for (float level : record.stage_level) out.real(level);
    for (float rate : record.stage_rate) out.real(rate);
    for (const EnvelopeNode& node : record.node) {
        out.real(node.x);
        out.real(node.y);
    }
    out.word16(record.sustain_stage);
    out.word16(record.end_stage);
    for (int16_t word : record.reserved) out.word16(word);
    out.word16(record.invert);
    out.word16(record.amp_mod);
    return image;
}

EnvelopeRecord recordFromImage(const FileImage& image)
{
    EnvelopeRecord record{};
    ImageReader in(image);
    for (float& level : record.stage_level) level = in.real();
    for (float& rate : record.stage_rate) rate = in.real();
    for (EnvelopeNode& node : record.node) {
        node.x = in.real();
        node.y = in.real();
    }
    record.sustain_stage = in.word16();
    record.end_stage = in.word16();
    for (int16_t& word : record.reserved) word = in.word16();
    record.invert = in.word16();
    record.amp_mod = in.word16();
    return record;
}

// A node value from a file that is not finite is taken as 0, as node text takes it, so
// that no "nan" or "inf" reaches the node or parameter text. Finite nodes stay as they
// are, however far outside the usual ranges, and the stage words go to their pins as
// the file holds them: the engine and the painter take any 16-bit value.
void makeNodesFinite(EnvelopeRecord& record)
{
    for (EnvelopeNode& node : record.node) {
        if (!std::isfinite(node.x)) node.x = 0.0f;
        if (!std::isfinite(node.y)) node.y = 0.0f;
    }
}

// Appends the extension unless the path already ends in it exactly; false, with the
// path unchanged, when there is no room for it.
template <size_t N>
bool withExtension(std::array<char, N>& path)
{
    const std::string_view text = platform::textIn(path);
    if (text.size() > kExtension.size() && text.substr(text.size() - kExtension.size()) == kExtension) return true;
    if (text.size() + kExtension.size() >= N) return false;
    return platform::copyBounded(path, std::string(text) + std::string(kExtension));
}

std::string fileErrorText(uint32_t code)
{
    char text[32];
    std::snprintf(text, sizeof text, "File error %d", static_cast<int>(code));
    return text;
}

}  // namespace

void GuiModule::resolvePath()
{
    platform::copyBounded(file_title, file_name);
    // The host may rewrite the name with the full path of the file to use.
    std::array<char16_t, kFilePathChars> wide{};
    platform::ansiToWide(platform::textIn(file_title), wide.data(), wide.size());
    resolveFileName(wide.data(), static_cast<int32_t>(wide.size()));
    // A path that does not fit is not proposed cut short: the plain name is.
    if (!platform::copyBounded(file_path, platform::wideToAnsi(wide.data(), wide.size())))
        platform::copyBounded(file_path, platform::textIn(file_title));
}

void GuiModule::saveEnvelope()
{
    // Each round waits on the user: it ends when a file is written or a dialog cancelled.
    for (;;) {
        platform::copyBounded(file_title, file_name);
        platform::FileDialogRequest dialog{platform::FileDialogKind::Save,
                                           kFilterName,
                                           kFilterPattern,
                                           0,
                                           kSaveFlags,
                                           file_path.data(),
                                           file_path.size(),
                                           file_title.data(),
                                           file_title.size()};
        const platform::FileDialogResult result = platform::showFileDialog(dialog);
        if (result == platform::FileDialogResult::Cancelled) return;
        if (result == platform::FileDialogResult::NameTooLong || !withExtension(file_path)) {
            platform::showMessageBox(kNameTooLongText, kSaveErrorCaption);
            continue;
        }
        if (writeEnvelopeFile()) return;
    }
}

bool GuiModule::writeEnvelopeFile()
{
    uint32_t error = 0;
    const platform::FileHandle file = platform::createFileForWrite(file_path.data(), &error);
    if (!file.valid()) {
        platform::showMessageBox(error == platform::kErrorAccessDenied ? kAccessDeniedText : fileErrorText(error),
                                 kSaveErrorCaption);
        return false;
    }
    const FileImage image = fileImage(envelope);
    const bool written = platform::writeFileBytes(file, image.data(), image.size(), &error);
    if (written) {
        file_name = platform::textIn(file_title);
        pinHandle(kPinFileName).setText(file_name.c_str());
    } else {
        // The file stays as created, possibly empty, as the system leaves it.
        platform::showMessageBox(error == platform::kErrorFileReadOnly ? kReadOnlyText : fileErrorText(error),
                                 kSaveErrorCaption);
    }
    platform::closeFile(file);
    return written;
}

void GuiModule::loadEnvelope()
{
    std::array<char, kFilePathChars> path = file_path;
    std::array<char, kFileTitleChars> title{};
    platform::copyBounded(title, file_name);
    platform::FileDialogRequest dialog{platform::FileDialogKind::Open,
                                       kFilterName,
                                       kFilterPattern,
                                       kLoadFilterIndex,
                                       kLoadFlags,
                                       path.data(),
                                       path.size(),
                                       title.data(),
                                       title.size()};
    // A name too long for the buffers is not loaded under a shortened one either.
    if (platform::showFileDialog(dialog) != platform::FileDialogResult::Chosen) return;
    file_title = title;
    file_path = path;

    const platform::FileHandle file = platform::openFileForRead(file_path.data(), nullptr);
    if (!file.valid()) return;
    // A short file replaces only the bytes it has; bytes past the record are not read.
    FileImage image = fileImage(envelope);
    platform::readFileBytes(file, image.data(), image.size());
    platform::closeFile(file);
    envelope = recordFromImage(image);
    makeNodesFinite(envelope);

    publishNodes();
    pinHandle(kPinSustainSeg).setInt(envelope.sustain_stage);
    pinHandle(kPinEndSeg).setInt(envelope.end_stage);
    pinHandle(kPinInvert).setInt(envelope.invert);
    envelope.amp_mod = pinInt16(kPinAmpMod);
    file_name = platform::textIn(file_title);
    pinHandle(kPinFileName).setText(file_name.c_str());
}

}  // namespace velmora
