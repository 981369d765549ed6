// The file stem of a preset's envelope file and picture (examples/<stem>.tr8,
// docs/presets/<stem>.png): its name in lower case, each blank a '-'.
#pragma once

#include <string>

namespace presets {

inline std::string stemOf(const char* name)
{
    std::string stem;
    for (const char* c = name; *c; ++c) {
        const char ch = *c;
        if (ch >= 'A' && ch <= 'Z') stem += static_cast<char>(ch - 'A' + 'a');
        else if (ch == ' ') stem += '-';
        else stem += ch;
    }
    return stem;
}

}  // namespace presets
