// Where the viewer's models come from: models a script defines, and real IFC
// files read through the project's IFC reader.
#pragma once

#include "tools/viewer-sim/viewer_model.h"

#include <memory>
#include <string>

namespace sim {

// The model known under the path: a script-defined one, else a real IFC file.
// Null with a reason in `error` when neither works.
std::shared_ptr<Model> find_model(const std::u16string& path, std::string& error);
// A real IFC file only (cached by path for the whole run).
std::shared_ptr<Model> read_ifc_file(const std::u16string& path, std::string& error);
// Real files are read again at their next open (the stand-in viewer: a model
// file may change between two opens, as it may for the viewer).
void forget_ifc_files();
bool ifc_reader_available();

}  // namespace sim
