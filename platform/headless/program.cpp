// The main program's exported symbols, and nothing else: dlsym on the
// program's handle also searches the libraries it loaded, and libc's
// select() must never stand in for the viewer's.
#include <dlfcn.h>
#include <link.h>

#include "platform/headless/headless_state.h"

namespace platform {

ProgramHandle main_program()
{
    headless::detail::note_call("main_program");
    return dlopen(nullptr, RTLD_LAZY);
}

void* program_symbol(ProgramHandle program, const char* name)
{
    headless::detail::note_call("program_symbol");
    if (!program)
        return nullptr;
    void* address = dlsym(program, name);
    if (!address)
        return nullptr;
    link_map* program_map = nullptr;
    link_map* symbol_map = nullptr;
    Dl_info info{};
    if (dlinfo(program, RTLD_DI_LINKMAP, &program_map) != 0 ||
        !dladdr1(address, &info, reinterpret_cast<void**>(&symbol_map), RTLD_DL_LINKMAP))
        return nullptr;
    return symbol_map == program_map ? address : nullptr;
}

}  // namespace platform
