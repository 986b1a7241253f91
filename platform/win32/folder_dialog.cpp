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

// The chosen path goes into the name box, where confirming picks it again.
void preset(IFileOpenDialog* dialog, const std::u16string& path)
{
    if (!path.empty())
        dialog->SetFileName(win32::wide(path));
}

}  // namespace

bool pick_folder(WindowHandle owner, std::u16string& path)
{
    ComScope com;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
        return false;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    preset(dialog.operator->(), path);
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
