// The entry of libplatform_text.so: the text functions of text.cpp, linked in with it.
#include "text_library.h"

extern "C" __attribute__((visibility("default"))) const platform::text::TextLibrary* platform_text_library()
{
    static const platform::text::TextLibrary library{platform::text::measure, platform::text::draw};
    return &library;
}
