// On Windows a plug-in calls the common dialogs and MessageBoxA itself. To answer them
// from the host, the plug-in library's import slots for those functions are pointed
// at stand-ins here, which keep the functions' contracts: the same structure read, its
// buffers filled within their sizes, FNERR_BUFFERTOOSMALL for a name that does not fit.
// Everything else the library imports, its file functions included, stays the system's.
#include "modhost/dialog_answers.h"

#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/bounded_text.h"

namespace modhost {
namespace {

DialogAnswers* g_answers = nullptr;
DWORD g_dialogError = 0;  // what CommDlgExtendedError answers

// Texts the plug-in hands over are read no further than any it could mean.
constexpr size_t kLongestFilter = 4096;
constexpr size_t kLongestMessage = 65536;

// The first name and pattern of a filter "name\0pattern\0...\0\0".
void firstFilter(const char* filter, std::string_view& name, std::string_view& pattern)
{
    if (!filter) return;
    name = platform::textIn(filter, kLongestFilter);
    if (name.empty()) return;
    pattern = platform::textIn(filter + name.size() + 1, kLongestFilter);
}

BOOL answerDialog(OPENFILENAMEA* dialog, platform::FileDialogKind kind)
{
    g_dialogError = 0;
    if (!dialog || !g_answers || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
    platform::FileDialogShown shown;
    shown.kind = kind;
    firstFilter(dialog->lpstrFilter, shown.filter_name, shown.pattern);
    shown.filter_index = static_cast<int32_t>(dialog->nFilterIndex);
    shown.flags = dialog->Flags;
    shown.proposed = platform::textIn(dialog->lpstrFile, dialog->nMaxFile);
    shown.path_capacity = dialog->nMaxFile;
    shown.title_capacity = dialog->lpstrFileTitle ? dialog->nMaxFileTitle : 0;
    const std::optional<platform::FileDialogAnswer> answer = g_answers->fileDialog(shown);
    if (!answer) return FALSE;
    const bool path_fits = answer->path.size() < dialog->nMaxFile;
    const bool title_fits = !dialog->lpstrFileTitle || answer->title.size() < dialog->nMaxFileTitle;
    if (!path_fits || !title_fits) {
        // The common dialog's answer to a small file buffer: the size it would need in
        // its first two bytes. A small title buffer is refused the same way.
        g_dialogError = FNERR_BUFFERTOOSMALL;
        if (!path_fits && dialog->nMaxFile >= 2) {
            const WORD needed = static_cast<WORD>(std::min<size_t>(answer->path.size() + 1, 0xFFFF));
            std::memcpy(dialog->lpstrFile, &needed, sizeof needed);
        }
        return FALSE;
    }
    platform::copyBounded(dialog->lpstrFile, dialog->nMaxFile, answer->path);
    if (dialog->lpstrFileTitle) platform::copyBounded(dialog->lpstrFileTitle, dialog->nMaxFileTitle, answer->title);
    const size_t name_at = answer->path.size() - std::min(answer->title.size(), answer->path.size());
    const size_t dot = answer->title.find_last_of('.');
    dialog->nFileOffset = static_cast<WORD>(std::min<size_t>(name_at, 0xFFFF));
    dialog->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : std::min<size_t>(name_at + dot + 1, 0xFFFF));
    return TRUE;
}

BOOL WINAPI hostGetSaveFileNameA(OPENFILENAMEA* dialog) { return answerDialog(dialog, platform::FileDialogKind::Save); }
BOOL WINAPI hostGetOpenFileNameA(OPENFILENAMEA* dialog) { return answerDialog(dialog, platform::FileDialogKind::Open); }
DWORD WINAPI hostCommDlgExtendedError() { return g_dialogError; }

int WINAPI hostMessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    if (g_answers)
        g_answers->messageBox(platform::textIn(text, kLongestMessage), platform::textIn(caption, kLongestMessage));
    return IDOK;
}

struct Redirected {
    const char* library;
    const char* function;
    ULONG_PTR stand_in;  // the address written into the import slot
};

const Redirected kRedirected[] = {
    {"comdlg32.dll", "GetSaveFileNameA", reinterpret_cast<ULONG_PTR>(&hostGetSaveFileNameA)},
    {"comdlg32.dll", "GetOpenFileNameA", reinterpret_cast<ULONG_PTR>(&hostGetOpenFileNameA)},
    {"comdlg32.dll", "CommDlgExtendedError", reinterpret_cast<ULONG_PTR>(&hostCommDlgExtendedError)},
    {"user32.dll", "MessageBoxA", reinterpret_cast<ULONG_PTR>(&hostMessageBoxA)},
};

bool writeSlot(ULONG_PTR* slot, ULONG_PTR value)
{
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

}  // namespace

struct DialogRedirect::Saved {
    struct Slot {
        ULONG_PTR* address;
        ULONG_PTR original;
    };
    std::vector<Slot> slots;
};

DialogRedirect::DialogRedirect(DialogAnswers& answers, const PluginLibrary& library) : m_saved(std::make_unique<Saved>())
{
    auto* base = static_cast<BYTE*>(library.nativeHandle());
    if (!base) return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;

    // The address each import slot holds once the loader has bound it.
    std::vector<std::pair<ULONG_PTR, ULONG_PTR>> bound;  // system function, stand-in
    for (const Redirected& r : kRedirected) {
        const HMODULE system = GetModuleHandleA(r.library);
        const FARPROC function = system ? GetProcAddress(system, r.function) : nullptr;
        if (function) bound.emplace_back(reinterpret_cast<ULONG_PTR>(function), r.stand_in);
    }
    bool dialogs = false;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        for (auto* slot = reinterpret_cast<ULONG_PTR*>(base + d->FirstThunk); *slot; ++slot) {
            for (const auto& [system, stand_in] : bound) {
                if (*slot != system || !writeSlot(slot, stand_in)) continue;
                m_saved->slots.push_back({slot, system});
                dialogs = dialogs || stand_in == reinterpret_cast<ULONG_PTR>(&hostGetSaveFileNameA) ||
                          stand_in == reinterpret_cast<ULONG_PTR>(&hostGetOpenFileNameA);
            }
        }
    }
    g_answers = &answers;
    m_active = dialogs;
}

DialogRedirect::~DialogRedirect()
{
    for (const Saved::Slot& slot : m_saved->slots) writeSlot(slot.address, slot.original);
    g_answers = nullptr;
}

}  // namespace modhost
