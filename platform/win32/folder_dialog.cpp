// The system's common item dialog in folder-picking mode.
#include <windows.h>
#include <shobjidl.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// COM for the length of one call, unless the viewer's thread already has it.
class ComScope {
public:
    ComScope() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }

private:
    HRESULT result;
};

template <class Interface>
class ComPtr {
public:
    ~ComPtr()
    {
        if (pointer)
            pointer->Release();
    }
    Interface** out() { return &pointer; }
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

private:
    Interface* pointer = nullptr;
};

}  // namespace

bool pick_folder(WindowHandle owner, std::u16string& path)
{
    ComScope com;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
        return false;
    // Without its options the dialog would pick files, or folders outside the
    // file system: it is not shown at all, as if cancelled.
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)))
        return false;
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST)))
        return false;
    // The chosen path goes into the name box, where confirming picks it again.
    if (!path.empty() && FAILED(dialog->SetFileName(win32::wide(path)))) {
        // The box stays empty: the dialog is still a folder picker, and the
        // user picks afresh.
    }
    if (FAILED(dialog->Show(static_cast<HWND>(owner))))
        return false;   // cancelled, or no dialog could be shown
    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(result.out())))
        return false;
    wchar_t* chosen = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) || !chosen)
        return false;
    path = win32::from_wide(chosen);
    CoTaskMemFree(chosen);
    return true;
}

}  // namespace platform
