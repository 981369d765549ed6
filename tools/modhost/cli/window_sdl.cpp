// The editor's window natively, through SDL2: the editor paints into the portable drawing
// surface, which is shown as the window's surface. SDL2 and the fifty libraries it pulls in
// are loaded when a window opens, not by every command: only SDL's header is compiled in.
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/editor_window.h"
#include "modhost/system_library.h"

namespace modhost::cli {
namespace {

// The SDL functions the window and the player call.
#define MODHOST_SDL_FUNCTIONS(X)                                                                                     \
    X(GetMouseState) X(GetModState) X(Init) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetError)                  \
    X(GetCurrentVideoDriver) X(CreateWindow) X(DestroyWindow) X(GetWindowSurface) X(GetWindowPosition)               \
    X(SetWindowTitle) X(UpdateWindowSurface) X(CreateRGBSurfaceWithFormatFrom) X(UpperBlit) X(FreeSurface)            \
    X(CaptureMouse) X(WaitEventTimeout) X(PollEvent) X(OpenAudioDevice) X(QueueAudio) X(PauseAudioDevice)

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct SdlApi {
#define MODHOST_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    MODHOST_SDL_FUNCTIONS(MODHOST_SDL_MEMBER)
#undef MODHOST_SDL_MEMBER
};

// Loads SDL once, for the rest of the process; nullptr with the reason when it is missing
// or lacks a function.
const SdlApi* loadSdl(std::string* error)
{
    return loadSystemApi<SdlApi>(
        [](SdlApi& api, std::string& failure) {
            void* library = openSystemLibrary(kSdlLibrary, &failure);
            if (!library) {
                failure = "cannot open a window: SDL2 is not installed (" + failure +
                          "); on Debian: apt-get install libsdl2-2.0-0";
                return false;
            }
#define MODHOST_SDL_LOAD(name)                                                                       \
            if (!findSystemFunction(library, "SDL_" #name, api.name)) {                               \
                failure = std::string("cannot open a window: ") + kSdlLibrary + " has no SDL_" #name; \
                return false;                                                                         \
            }
            MODHOST_SDL_FUNCTIONS(MODHOST_SDL_LOAD)
#undef MODHOST_SDL_LOAD
            return true;
        },
        error);
}

// Set by the window before anything below runs.
const SdlApi* g_sdl = nullptr;

// The editor's flags from SDL's state: the Windows mouse key-state bits.
int32_t mouseFlags()
{
    const uint32_t buttons = g_sdl->GetMouseState(nullptr, nullptr);
    const SDL_Keymod keys = g_sdl->GetModState();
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
        if (video) g_sdl->Quit();
    }
};

class SdlWindow {
public:
    SdlWindow(EditorView& view, SDL_Window* window) : m_view(view), m_window(window) {}
    ~SdlWindow() { g_sdl->DestroyWindow(m_window); }

    void paint()
    {
        EditorInstance& editor = m_view.editor();
        const auto picture = editor.paintPicture();
        SDL_Surface* target = g_sdl->GetWindowSurface(m_window);
        if (!picture || !target) return;
        // The surface's pixels are bytes B, G, R, 0: ARGB8888 in memory order on a
        // little-endian machine, with an alpha byte that nothing reads.
        SDL_Surface* source = g_sdl->CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(picture->pixels()), picture->width(), picture->height(), 32, picture->width() * 4,
            SDL_PIXELFORMAT_XRGB8888);
        if (!source) return;
        g_sdl->UpperBlit(source, nullptr, target, nullptr);
        g_sdl->FreeSurface(source);
        g_sdl->UpdateWindowSurface(m_window);
    }

    void updateTitle()
    {
        const std::string title = m_view.title();
        if (title != m_title) {
            m_title = title;
            g_sdl->SetWindowTitle(m_window, title.c_str());
        }
    }

    // Capture as the editor last asked: moves outside the window still reach it.
    void followCapture() { g_sdl->CaptureMouse(m_view.editor().mouseCaptured() ? SDL_TRUE : SDL_FALSE); }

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
            if (!g_sdl->WaitEventTimeout(&event, 100)) continue;
            do {
                open = handle(event) && open;
            } while (open && g_sdl->PollEvent(&event));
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
    std::string missing;
    g_sdl = loadSdl(&missing);
    if (!g_sdl) return missing;
    SdlSession sdl;
    if (g_sdl->Init(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + g_sdl->GetError();
    sdl.video = true;
    // With no display SDL falls back to drivers that show nothing: a window no one can
    // see or close. Only a user who asks for one gets it.
    const char* driver = g_sdl->GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && strcasecmp(asked, driver) == 0))
        return "cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are unset or unreachable); "
               "set SDL_VIDEODRIVER=offscreen to run the window unseen";
    view.editor().setWindowSize(width, height);
    // The client shows all the editor draws: row H and column W too.
    const WindowInfo& area = view.editor().window();
    SDL_Window* window = g_sdl->CreateWindow(view.title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          surfaceWidth(area), surfaceHeight(area), SDL_WINDOW_RESIZABLE);
    if (!window) return std::string("cannot open a window: ") + g_sdl->GetError();
    SdlWindow shown(view, window);
    shown.paint();
    int x = 0, y = 0;
    g_sdl->GetWindowPosition(window, &x, &y);
    std::printf("window ready: client %d,%d %dx%d\n", x, y, static_cast<int>(width), static_cast<int>(height));
    std::fflush(stdout);
    shown.run();
    return {};
}

}  // namespace modhost::cli

namespace modhost::cli {

bool playSamples(const std::vector<float>& samples, int sample_rate, std::string* error)
{
    // Only from the window, which has loaded SDL.
    if (!g_sdl) {
        if (error) *error = "SDL2 is not loaded";
        return false;
    }
    if (g_sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = g_sdl->GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    const SDL_AudioDeviceID device = g_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error) *error = g_sdl->GetError();
        g_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The device keeps playing the queue while the window goes on; it closes with SDL.
    g_sdl->QueueAudio(device, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    g_sdl->PauseAudioDevice(device, 0);
    return true;
}

}  // namespace modhost::cli
