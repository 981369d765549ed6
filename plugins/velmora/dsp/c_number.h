// Numbers in the envelope's texts are read as the C library's atof and atoi read
// them, in the "C" locale, whatever locale the host process has set.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// strtod on the text: white space skipped, the longest prefix that strtod converts
// (decimal or hexadecimal, "inf", "infinity", "nan", "nan(...)"), 0 when there is none.
// Beyond the double range the result is plus or minus HUGE_VAL, below it 0 or the
// nearest subnormal, as strtod gives. A NaN keeps its sign but carries no payload.
double parseLeadingDouble(std::string_view text);

// atoi on the text: white space, a sign, the digits; a value too large for 32 bits
// saturates instead of being undefined.
int32_t parseLeadingInt(std::string_view text);

// A double rounded to the nearest float as IEEE conversion does, including to
// infinity beyond the float range, without the undefined behaviour of a plain cast.
float narrowToFloat(double value);

}  // namespace velmora
