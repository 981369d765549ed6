// The editor's window natively, through SDL2: the editor paints into the portable drawing
// surface, which is shown as the window's surface.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "editor_window.h"

namespace modhost::cli {
namespace {

// The editor's flags from SDL's state: the Windows mouse key-state bits.
int32_t mouseFlags()
{
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    const SDL_Keymod keys = SDL_GetModState();
    int32_t flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MouseLeftButton;
    if (buttons & SDL_BUTTON_RMASK) flags |= MouseRightButton;
    if (keys & KMOD_SHIFT) flags |= MouseShift;
    if (keys & KMOD_CTRL) flags |= MouseCtrl;
    return flags;
}

struct SdlSession {
    bool video = false;
    ~SdlSession()
    {
        if (video) SDL_Quit();
    }
};

class SdlWindow {
public:
    SdlWindow(EditorView& view, SDL_Window* window) : m_view(view), m_window(window) {}
    ~SdlWindow() { SDL_DestroyWindow(m_window); }

    void paint()
    {
        EditorInstance& editor = m_view.editor();
        const auto picture = editor.paintPicture();
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (!picture || !target) return;
        // The surface's pixels are bytes B, G, R, 0: ARGB8888 in memory order on a
        // little-endian machine, with an alpha byte that nothing reads.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(picture->pixels()), picture->width(), picture->height(), 32, picture->width() * 4,
            SDL_PIXELFORMAT_XRGB8888);
        if (!source) return;
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(m_window);
    }

    void updateTitle()
    {
        const std::string title = m_view.title();
        if (title != m_title) {
            m_title = title;
            SDL_SetWindowTitle(m_window, title.c_str());
        }
    }

    // Capture as the editor last asked: moves outside the window still reach it.
    void followCapture() { SDL_CaptureMouse(m_view.editor().mouseCaptured() ? SDL_TRUE : SDL_FALSE); }

    // One event; false when the window is to close.
    bool handle(const SDL_Event& event)
    {
        EditorInstance& editor = m_view.editor();
        switch (event.type) {
        case SDL_QUIT: return false;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) return false;
            if (event.key.keysym.sym == SDLK_SPACE && !event.key.repeat) m_view.play();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT) {
                editor.mouseDown(event.button.x, event.button.y, mouseFlags());
                followCapture();
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT) {
                editor.mouseUp(event.button.x, event.button.y, mouseFlags());
                followCapture();
            }
            break;
        case SDL_MOUSEMOTION: editor.mouseMove(event.motion.x, event.motion.y, mouseFlags()); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The client shows the whole surface: the drawing area is a pixel smaller.
                editor.setWindowSize(std::max(event.window.data1 - 1, 1), std::max(event.window.data2 - 1, 1));
                m_dirty = true;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                m_dirty = true;
            }
            break;
        default: break;
        }
        return true;
    }

    void run()
    {
        for (bool open = true; open;) {
            if (m_dirty || m_view.editor().needsPaint()) {
                paint();
                m_dirty = false;
            }
            updateTitle();
            SDL_Event event;
            if (!SDL_WaitEventTimeout(&event, 100)) continue;
            do {
                open = handle(event) && open;
            } while (open && SDL_PollEvent(&event));
        }
    }

private:
    EditorView& m_view;
    SDL_Window* m_window;
    std::string m_title;
    bool m_dirty = true;
};

}  // namespace

std::string runEditorWindow(EditorView& view, int32_t width, int32_t height)
{
    SdlSession sdl;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
    sdl.video = true;
    // With no display SDL falls back to drivers that show nothing: a window no one can
    // see or close. Only a user who asks for one gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0))
        return "cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are unset or unreachable); "
               "set SDL_VIDEODRIVER=offscreen to run the window unseen";
    view.editor().setWindowSize(width, height);
    // The client shows all the editor draws: row H and column W too.
    const WindowInfo& area = view.editor().window();
    SDL_Window* window = SDL_CreateWindow(view.title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          surfaceWidth(area), surfaceHeight(area), SDL_WINDOW_RESIZABLE);
    if (!window) return std::string("cannot open a window: ") + SDL_GetError();
    SdlWindow shown(view, window);
    shown.paint();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    std::printf("window ready: client %d,%d %dx%d\n", x, y, static_cast<int>(width), static_cast<int>(height));
    std::fflush(stdout);
    shown.run();
    return {};
}

}  // namespace modhost::cli

namespace modhost::cli {

bool playSamples(const std::vector<float>& samples, int sample_rate, std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The device keeps playing the queue while the window goes on; it closes with SDL.
    SDL_QueueAudio(device, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    SDL_PauseAudioDevice(device, 0);
    return true;
}

}  // namespace modhost::cli
