// Compares a rectangle of an X display's screen with a PNG, pixel for pixel: the window
// tests' screenshot. Writes what the screen shows beside the PNG when they differ.
//   x11_snap X Y WIDTH HEIGHT EXPECTED.png
// Exit 0 when equal, 1 when they differ, 2 when the screen or the file cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: x11_snap X Y WIDTH HEIGHT EXPECTED.png\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const std::string expected_path = argv[5];
    Display* display = XOpenDisplay(nullptr);
    if (!display || w <= 0 || h <= 0) return 2;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return 2;
    std::vector<unsigned char> shown(static_cast<size_t>(w) * h * 3);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            unsigned char* out = &shown[(static_cast<size_t>(row) * w + col) * 3];
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & image->blue_mask);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);

    int ew = 0, eh = 0, channels = 0;
    unsigned char* expected = stbi_load(expected_path.c_str(), &ew, &eh, &channels, 3);
    if (!expected) return 2;
    size_t differing = 0;
    if (ew == w && eh == h) {
        for (size_t i = 0; i < shown.size(); i += 3)
            differing += shown[i] != expected[i] || shown[i + 1] != expected[i + 1] || shown[i + 2] != expected[i + 2];
    } else {
        differing = shown.size() / 3;
    }
    stbi_image_free(expected);
    if (differing == 0) return 0;
    const std::string shot = expected_path + ".screen.png";
    stbi_write_png(shot.c_str(), w, h, 3, shown.data(), w * 3);
    std::fprintf(stderr, "%zu pixels differ (%dx%d against %dx%d); the screen is in %s\n", differing, w, h, ew, eh,
                 shot.c_str());
    return 1;
}
