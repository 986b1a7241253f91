// Which paths from File.fenwa the plug-in hands to the viewer to load.
// Pure text work: nothing is opened or looked up.
#pragma once

#include <string_view>

namespace exchange {

// True for a file on a drive or on a network share, in the forms a user or
// program writes: "C:\dir\model.ifc", "\\server\share\model.ifc", and their
// long forms "\\?\C:\..." and "\\?\UNC\server\share\...". '/' counts as '\',
// as it does for Windows.
//
// False for everything else, above all device paths, which open no model
// file but a pipe, a port or a raw volume: "\\.\pipe\x", "\\.\COM1",
// "\\?\GLOBALROOT\...", "\\?\Volume{...}\...", and a drive or share path
// whose last part is a reserved device name ("C:\x\NUL", "C:\x\com1.ifc"),
// which Windows also opens as the device. False too for paths that depend
// on the viewer's current folder or drive ("model.ifc", "\dir\model.ifc",
// "C:model.ifc").
bool is_model_path_to_load(std::u16string_view path);

}  // namespace exchange
