// The text functions of the shared services: libplatform_text.so, opened from the folder
// of this library at the first call and kept for the process. A missing or broken one is
// what a missing font is: nothing measured, nothing drawn.
#include <dlfcn.h>

#include <string>

#include "text_library.h"

namespace platform::text {
namespace {

const TextLibrary* textLibrary()
{
    static const TextLibrary* const library = []() -> const TextLibrary* {
        // The folder of this library's own file, never the search path: the file beside it
        // is the one built with it.
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&textLibrary), &self) == 0 || !self.dli_fname) return nullptr;
        const std::string own = self.dli_fname;
        const size_t slash = own.rfind('/');
        if (slash == std::string::npos) return nullptr;
        void* handle = dlopen((own.substr(0, slash + 1) + kTextLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        using Entry = const TextLibrary* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, kTextLibraryEntry));
        return entry ? entry() : nullptr;
    }();
    return library;
}

}  // namespace

bool measure(const FontRequest& font, std::string_view text, TextSize& size)
{
    const TextLibrary* library = textLibrary();
    return library && library->measure(font, text, size);
}

bool draw(const raster::Canvas& canvas, const FontRequest& font, int32_t x, int32_t y, std::string_view text,
          raster::Pixel colour, bool opaque, raster::Pixel background)
{
    const TextLibrary* library = textLibrary();
    return library && library->draw(canvas, font, x, y, text, colour, opaque, background);
}

}  // namespace platform::text
