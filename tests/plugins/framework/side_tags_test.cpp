// Every entry and virtual hook of both framework generations says on which side of the
// host it runs, in the comment right above it (one comment may head a run of hooks) or
// at the end of its line, so that a hook added later says it too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool hasSideTag(const std::string& line)
{
    for (const char* tag : {"[processing]", "[between stretches]", "[editor]", "[any]"})
        if (line.find(tag) != std::string::npos) return true;
    return false;
}

// A virtual operation, or the type of an entry the host calls through a record or export.
bool isEntryOrHook(const std::string& line)
{
    return startsWith(line, "virtual ") || (startsWith(line, "typedef ") && line.find("(SE_CALL*") != std::string::npos);
}

bool tagged(const std::vector<std::string>& lines, size_t at)
{
    if (hasSideTag(lines[at])) return true;
    size_t above = at;
    while (above > 0 && startsWith(trimmed(lines[above - 1]), "virtual ")) --above;  // a run of hooks
    for (; above > 0 && startsWith(trimmed(lines[above - 1]), "//"); --above)
        if (hasSideTag(lines[above - 1])) return true;
    return false;
}

TEST(FrameworkSides, EveryEntryAndVirtualHookSaysOnWhichSideItRuns)
{
    const char* headers[] = {"se_abi.h", "se_pin.h", "se_module_base.h", "se_gui_base.h", "legacy/legacy_module_base.h"};
    for (const char* header : headers) {
        std::ifstream in(std::string(FRAMEWORK_DIR) + "/" + header);
        ASSERT_TRUE(in) << header;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        size_t found = 0;
        for (size_t n = 0; n < lines.size(); ++n) {
            if (!isEntryOrHook(trimmed(lines[n]))) continue;
            ++found;
            EXPECT_TRUE(tagged(lines, n)) << header << ":" << n + 1 << ": " << trimmed(lines[n]);
        }
        EXPECT_GT(found, 0u) << header << " declares no entry or hook: has the check lost its way?";
    }
}

}  // namespace
