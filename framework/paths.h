// Where the plug-in's DLL lies and where its per-user and all-users folders are.
#pragma once

#include <string>

#include "platform/platform.h"

// The DLL's folder, without a separator at the end.
std::u16string get_dll_path(platform::ModuleHandle module);
// The DLL's file name with its extension.
std::u16string get_dll_name(platform::ModuleHandle module);
// The local (true) or common (false) application-data folder, nothing appended.
// The shell's look-up: never under the loader lock (process attach).
std::u16string get_appdata_path(bool local);

// `name` without its last "." and what follows (whole when it has none).
std::u16string without_extension(const std::u16string& name);
