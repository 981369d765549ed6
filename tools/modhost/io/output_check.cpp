/*
 * Checks the planned outputs one by one and returns the first reason against them. Each output
 * must not be a folder and must have an existing one to go in; it is then compared with every
 * input and with the outputs before it. The checks only query the file system and create nothing,
 * so the answer holds for the moment of the call.
 */
#include "modhost/output_check.h"

#include <filesystem>

#include "modhost/files.h"

namespace modhost {
namespace {

namespace fs = std::filesystem;

// Devices and pipes take any number of writers (two outputs to /dev/null are fine).
bool isDevice(const fs::path& path)
{
    // status() follows links, so a link to a device counts as one. A failed query counts as no
    // device, which leaves the comparison between outputs in force.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// One file under two names: hard links and links by equivalent(), names of files not
// made yet by their resolved folders.
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool a_exists = fs::exists(a, ec), b_exists = fs::exists(b, ec);
    if (a_exists && b_exists) return fs::equivalent(a, b, ec) && !ec;
    // A name that exists and one that does not cannot be the same file.
    if (a_exists != b_exists) return false;
    // Resolves the part of the path that exists and tidies the rest, so with a folder "out"
    // present, out/new.wav and out/../out/new.wav compare equal.
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

std::string folderRefusal(const NamedFile& output)
{
    std::error_code ec;
    const fs::path path = pathOfUtf8(output.path);
    const std::string named = "cannot write " + output.path + " (" + output.what + "): ";
    if (fs::is_directory(path, ec)) return named + "it is a folder";
    // A bare file name has no parent path and belongs to the working folder.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, ec)) return named + "its folder " + utf8OfPath(folder) + " does not exist";
    return {};
}

}  // namespace

std::string outputsRefusal(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (std::string why = folderRefusal(output); !why.empty()) return why;
        const fs::path path = pathOfUtf8(output.path);
        for (const NamedFile& input : inputs) {
            if (!input.path.empty() && sameFile(path, pathOfUtf8(input.path)))
                return output.what + " " + output.path + " is " + input.what + " (" + input.path +
                       "); it would be destroyed";
        }
        // Comes after the inputs, so a device that the run also reads is still refused as an
        // output.
        if (isDevice(path)) continue;
        // Only earlier outputs are compared, so each pair is looked at once: three outputs make
        // three comparisons.
        for (size_t j = 0; j < i; ++j) {
            if (sameFile(path, pathOfUtf8(outputs[j].path)))
                return output.what + " " + output.path + " and " + outputs[j].what + " " + outputs[j].path +
                       " are one file";
        }
    }
    return {};
}

}  // namespace modhost
