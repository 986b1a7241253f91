/*
 * DllMain passes each loader notification and its arguments unchanged to dll::dll_main.
 */
#include <windows.h>

#include "dll/entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return dll::dll_main(instance, reason, reserved);
}
