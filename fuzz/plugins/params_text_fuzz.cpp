// The parameter-text reader on any bytes: it never reads outside the text or its
// tables, and a text sent again leaves the stages as the first reading left them.
#include <cstring>
#include <string_view>

#include "velmora/dsp/params_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::StageTables first;
    std::memset(&first, 0, sizeof first);
    velmora::readParamsText(text, first);
    velmora::StageTables again = first;
    velmora::readParamsText(text, again);
    if (std::memcmp(&first, &again, sizeof first) != 0) __builtin_trap();
    return 0;
}
