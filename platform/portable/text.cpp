#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace platform::text {
namespace {

// Windows-1252 in 0x80-0x9F; every other byte is the Unicode code point of its value.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t codePoint(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

// Sizes beyond this are drawn at this em size: each glyph image is cached.
constexpr int32_t kMaxEm = 256;
// A logical height of 0 asks for the default size.
constexpr int32_t kDefaultEm = 12;

struct Glyph {
    int32_t left = 0;     // bitmap's left edge from the pen position
    int32_t top = 0;      // bitmap's top row above the baseline
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;  // pixels the pen moves
    std::vector<uint8_t> alpha;  // width * rows coverage levels, 0 ... kLevels
};
constexpr int kLevels = 16;

struct SizedFace {
    int32_t ascent = 0;
    int32_t descent = 0;
    bool grey = false;
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
};

struct Face {
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face()
    {
        if (face) FT_Done_Face(face);
    }
    FT_Face face = nullptr;
    int32_t units_per_em = 2048;
    int32_t win_ascent = 0;
    int32_t win_descent = 0;
    std::map<int32_t, std::unique_ptr<SizedFace>> sizes;
};

// Made at the first text call, released at exit (so leak checkers see fontconfig's
// own state freed too). Linked into a plug-in (PLATFORM_STATIC), the library lives in a
// host's process whose own toolkit uses fontconfig as well: finishing fontconfig there
// as the plug-in is unloaded aborts the host, so it is left to the host.
struct Library {
    Library()
    {
        if (FT_Init_FreeType(&freetype) != 0) freetype = nullptr;
        fontconfig = FcInit() == FcTrue;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        faces.clear();
        if (freetype) FT_Done_FreeType(freetype);
#if !defined(PLATFORM_STATIC)
        if (fontconfig) FcFini();
#endif
    }
    FT_Library freetype = nullptr;
    bool fontconfig = false;
    std::map<std::string, std::string> file_of_name;  // fontconfig's answers
    std::map<std::string, std::unique_ptr<Face>> faces;  // by file
};

Library& library()
{
    static Library lib;
    return lib;
}

std::string matchFile(const std::string& name)
{
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

Face* faceFor(const std::string& name)
{
    Library& lib = library();
    if (!lib.freetype || !lib.fontconfig) return nullptr;
    auto named = lib.file_of_name.find(name);
    if (named == lib.file_of_name.end()) named = lib.file_of_name.emplace(name, matchFile(name)).first;
    const std::string& file = named->second;
    if (file.empty()) return nullptr;
    auto found = lib.faces.find(file);
    if (found != lib.faces.end()) return found->second.get();
    auto face = std::make_unique<Face>();
    if (FT_New_Face(lib.freetype, file.c_str(), 0, &face->face) != 0) {
        lib.faces.emplace(file, nullptr);  // not asked again
        return nullptr;
    }
    face->units_per_em = std::max<int32_t>(face->face->units_per_EM, 1);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2))) {
        face->win_ascent = os2->usWinAscent;
        face->win_descent = os2->usWinDescent;
    } else {
        face->win_ascent = face->face->ascender;
        face->win_descent = -face->face->descender;
    }
    return lib.faces.emplace(file, std::move(face)).first->second.get();
}

int32_t scaled(int64_t units, int32_t em, int32_t units_per_em)
{
    return static_cast<int32_t>((units * em + units_per_em / 2) / units_per_em);
}

// A negative height is the em size; a positive one the cell (ascent + descent) height.
int32_t emPixels(const Face& face, int32_t height)
{
    int64_t em = kDefaultEm;
    if (height < 0) em = -int64_t{height};
    else if (height > 0) {
        const int64_t cell_units = std::max<int64_t>(face.win_ascent + face.win_descent, 1);
        em = (int64_t{height} * face.units_per_em + cell_units / 2) / cell_units;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(em, 1, kMaxEm));
}

SizedFace* sizeFor(Face& face, int32_t em)
{
    auto found = face.sizes.find(em);
    if (found != face.sizes.end()) return found->second.get();
    auto size = std::make_unique<SizedFace>();
    // The cell as GDI computes it: the OS/2 Windows ascent and descent scaled and rounded.
    size->ascent = scaled(face.win_ascent, em, face.units_per_em);
    size->descent = scaled(face.win_descent, em, face.units_per_em);
    // Smoothing as Windows applies it by default: grey levels only where the font's
    // grid-fitting table asks for them (Liberation Sans: up to 8 pixels and from 18),
    // plain black and white pixels otherwise. So the editor's 9-pixel status text is
    // bi-level and its 8-pixel labels are smoothed.
    const FT_Int gasp = FT_Get_Gasp(face.face, static_cast<FT_UInt>(em));
    size->grey = gasp != FT_GASP_NO_TABLE && (gasp & FT_GASP_DO_GRAY) != 0;
    return face.sizes.emplace(em, std::move(size)).first->second.get();
}

const Glyph* glyphFor(Face& face, SizedFace& size, int32_t em, unsigned char c)
{
    if (size.glyphs[c]) return size.glyphs[c].get();
    auto glyph = std::make_unique<Glyph>();
    FT_Face f = face.face;
    const FT_UInt index = FT_Get_Char_Index(f, codePoint(c));
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) == 0) {
        // The advance is the hinted one of the normal target: what gdi32 under Wine
        // answers as the width (it places its bi-level glyphs at their own, sometimes
        // narrower, advances; here drawing and measuring agree). The image is hinted
        // for its own rendering mode.
        if (FT_Load_Glyph(f, index, FT_LOAD_TARGET_NORMAL) == 0)
            glyph->advance = static_cast<int32_t>((f->glyph->advance.x + 32) >> 6);
        const FT_Int32 image_flags = size.grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
        const FT_Render_Mode mode = size.grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
        if (FT_Load_Glyph(f, index, image_flags) == 0 && FT_Render_Glyph(f->glyph, mode) == 0) {
            const FT_Bitmap& bitmap = f->glyph->bitmap;
            glyph->left = f->glyph->bitmap_left;
            glyph->top = f->glyph->bitmap_top;
            glyph->width = static_cast<int32_t>(bitmap.width);
            glyph->rows = static_cast<int32_t>(bitmap.rows);
            glyph->alpha.assign(static_cast<size_t>(glyph->width) * static_cast<size_t>(glyph->rows), 0);
            for (int32_t y = 0; y < glyph->rows; ++y) {
                const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
                for (int32_t x = 0; x < glyph->width; ++x) {
                    int level = 0;
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) level = (row[x >> 3] >> (7 - (x & 7)) & 1) ? kLevels : 0;
                    else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) level = (row[x] * kLevels + 127) / 255;
                    glyph->alpha[static_cast<size_t>(y) * static_cast<size_t>(glyph->width) + static_cast<size_t>(x)] =
                        static_cast<uint8_t>(level);
                }
            }
        }
    }
    size.glyphs[c] = std::move(glyph);
    return size.glyphs[c].get();
}

struct Resolved {
    Face* face = nullptr;
    SizedFace* size = nullptr;
    int32_t em = 0;
};

Resolved resolve(const FontRequest& font)
{
    Resolved r;
    r.face = faceFor(font.face);
    if (!r.face) return r;
    r.em = emPixels(*r.face, font.height);
    r.size = sizeFor(*r.face, r.em);
    return r;
}

raster::Pixel blend(raster::Pixel under, raster::Pixel over, int level)
{
    raster::Pixel out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(under >> shift & 0xFF), b = static_cast<int>(over >> shift & 0xFF);
        out |= static_cast<raster::Pixel>((a * (kLevels - level) + b * level + kLevels / 2) / kLevels) << shift;
    }
    return out;
}

}  // namespace

bool measure(const FontRequest& font, std::string_view text, TextSize& size)
{
    const Resolved r = resolve(font);
    if (!r.size) return false;
    int64_t width = 0;
    for (char c : text) width += glyphFor(*r.face, *r.size, r.em, static_cast<unsigned char>(c))->advance;
    size.width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    size.height = r.size->ascent + r.size->descent;
    return true;
}

bool draw(const raster::Canvas& canvas, const FontRequest& font, int32_t x, int32_t y, std::string_view text,
          raster::Pixel colour, bool opaque, raster::Pixel background)
{
    const Resolved r = resolve(font);
    if (!r.size) return false;
    if (opaque) {
        TextSize size;
        measure(font, text, size);
        raster::fillRect(canvas, x, y, static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + size.width, INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} + size.height, INT32_MIN, INT32_MAX)),
                         background);
    }
    const int64_t baseline = int64_t{y} + r.size->ascent;
    int64_t pen = x;
    for (char c : text) {
        if (pen >= int64_t{canvas.width} + kMaxEm) break;  // no glyph reaches back further
        const Glyph* g = glyphFor(*r.face, *r.size, r.em, static_cast<unsigned char>(c));
        const int64_t gx = pen + g->left, gy = baseline - g->top;
        // Only the rows and columns of the glyph that fall on the canvas.
        const int64_t x_from = std::max<int64_t>(0, -gx), x_to = std::min<int64_t>(g->width, canvas.width - gx);
        const int64_t y_from = std::max<int64_t>(0, -gy), y_to = std::min<int64_t>(g->rows, canvas.height - gy);
        for (int64_t row = y_from; row < y_to; ++row) {
            raster::Pixel* out = canvas.pixels + (gy + row) * canvas.width + gx;
            const uint8_t* alpha = g->alpha.data() + row * g->width;
            for (int64_t col = x_from; col < x_to; ++col) {
                const int level = alpha[col];
                if (level == kLevels) out[col] = colour;
                else if (level != 0) out[col] = blend(out[col], colour, level);
            }
        }
        pen += g->advance;
    }
    return true;
}

}  // namespace platform::text
