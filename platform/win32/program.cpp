/*
 * Finds exports of the process's own executable by name through the Windows loader, or null.
 */
#include <windows.h>

#include "platform/platform.h"

namespace platform {

ProgramHandle main_program()
{
    return GetModuleHandleW(nullptr);
}

void* program_symbol(ProgramHandle program, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(program), name));
}

}  // namespace platform
