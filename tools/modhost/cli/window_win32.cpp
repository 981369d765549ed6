// The editor's window on Windows: a real window and message loop; WM_PAINT lends the
// editor the BeginPaint device context, as the host does, and the DLL draws on it with
// the real GDI.
#include <windows.h>
#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/editor_window.h"

namespace modhost::cli {
namespace {

constexpr char kWindowClass[] = "modhost editor window";

struct WindowState {
    EditorView* view = nullptr;
    std::string title;
};

// The editor's flags are the Windows mouse key-state bits of the message itself.
int32_t mouseFlags(WPARAM wparam)
{
    return static_cast<int32_t>(wparam & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL));
}

void followCapture(HWND window, EditorInstance& editor)
{
    if (editor.mouseCaptured()) {
        if (GetCapture() != window) SetCapture(window);
    } else if (GetCapture() == window) {
        ReleaseCapture();
    }
}

void paint(HWND window, EditorInstance& editor)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // The panel under the editor, and the mode its own steady paint leaves, as the
    // host's surfaces have them (preparePanel).
    RECT client;
    GetClientRect(window, &client);
    HBRUSH panel = CreateSolidBrush(kPanelColour);
    FillRect(dc, &client, panel);
    DeleteObject(panel);
    SetBkMode(dc, TRANSPARENT);
    editor.paint(reinterpret_cast<platform::DeviceContext>(dc));
    EndPaint(window, &ps);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!state || !state->view) return DefWindowProcA(window, message, wparam, lparam);
    EditorInstance& editor = state->view->editor();
    const int32_t x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    switch (message) {
    case WM_PAINT: paint(window, editor); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the panel itself
    case WM_SIZE:
        // The client shows the whole surface: the drawing area is a pixel smaller.
        editor.setWindowSize(std::max(LOWORD(lparam) - 1, 1), std::max(HIWORD(lparam) - 1, 1));
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        editor.mouseDown(x, y, mouseFlags(wparam));
        followCapture(window, editor);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        editor.mouseUp(x, y, mouseFlags(wparam));
        followCapture(window, editor);
        break;
    case WM_MOUSEMOVE: editor.mouseMove(x, y, mouseFlags(wparam)); break;
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE) {
            DestroyWindow(window);
            return 0;
        }
        if (wparam == VK_SPACE && !(lparam & (1 << 30))) state->view->play();
        break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
    // After each input: a redraw request marks the view, the title follows the pins.
    if (editor.needsPaint()) InvalidateRect(window, nullptr, FALSE);
    const std::string title = state->view->title();
    if (title != state->title) {
        state->title = title;
        SetWindowTextA(window, title.c_str());
    }
    return 0;
}

}  // namespace

std::string runEditorWindow(EditorView& view, int32_t width, int32_t height)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = windowProcedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return "cannot register the window class (error " + std::to_string(GetLastError()) + ")";

    view.editor().setWindowSize(width, height);
    // The client shows all the editor draws: row H and column W too.
    RECT frame{0, 0, surfaceWidth(view.editor().window()), surfaceHeight(view.editor().window())};
    const DWORD style = WS_OVERLAPPEDWINDOW;
    AdjustWindowRect(&frame, style, FALSE);
    WindowState state{&view, view.title()};
    HWND window = CreateWindowExA(0, kWindowClass, state.title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return "cannot open a window (error " + std::to_string(GetLastError()) + ")";
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);

    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("window ready: client %ld,%ld %dx%d\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
                static_cast<int>(width), static_cast<int>(height));
    std::fflush(stdout);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return {};
}

}  // namespace modhost::cli

namespace modhost::cli {

bool playSamples(const std::vector<float>& samples, int sample_rate, std::string* error)
{
    // A WAV image in memory for PlaySound, which plays it asynchronously from the copy it
    // is given; the image must outlive the sound, so one is kept.
    static std::vector<unsigned char> image;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * sizeof(float));
    image.assign(46 + data_bytes, 0);
    auto put16 = [&](size_t at, uint32_t v) { image[at] = v & 0xFF, image[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    std::memcpy(&image[0], "RIFF", 4);
    put32(4, 38 + data_bytes);
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 18);
    put16(20, 3);  // IEEE float
    put16(22, 1);
    put32(24, static_cast<uint32_t>(sample_rate));
    put32(28, static_cast<uint32_t>(sample_rate) * 4);
    put16(32, 4);
    put16(34, 32);
    put16(36, 0);
    std::memcpy(&image[38], "data", 4);
    put32(42, data_bytes);
    if (data_bytes) std::memcpy(&image[46], samples.data(), data_bytes);
    if (waveOutGetNumDevs() == 0 || !PlaySoundA(reinterpret_cast<const char*>(image.data()), nullptr, SND_MEMORY | SND_ASYNC)) {
        if (error) *error = "no audio device";
        return false;
    }
    return true;
}

}  // namespace modhost::cli
