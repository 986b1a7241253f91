// The shared library's load and unload hooks stand for DLL attach and detach.
#include "dll/entry.h"

namespace {

void module_anchor() {}

platform::ModuleHandle this_module()
{
    return reinterpret_cast<platform::ModuleHandle>(&module_anchor);
}

__attribute__((constructor)) void on_library_load()
{
    dll::dll_main(this_module(), dll::process_attach, nullptr);
}

__attribute__((destructor)) void on_library_unload()
{
    dll::dll_main(this_module(), dll::process_detach, nullptr);
}

}  // namespace
