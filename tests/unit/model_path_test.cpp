// Which paths from File.fenwa go to the viewer's load_ifc: files on a drive
// or a share, in short and long form; never a device, never a path that
// depends on the viewer's current folder.
#include <gtest/gtest.h>

#include <string>

#include "bridge/model_path.h"

namespace {

// One row of the table: the test's name, a path as File.fenwa would give it, and whether
// is_model_path_to_load must accept it.
struct PathCase {
    const char* name;
    std::u16string path;
    bool loaded;
};

// Without this, gtest would print a failing row as a byte dump of the struct; with it, the row's
// name is printed.
std::ostream& operator<<(std::ostream& out, const PathCase& c) {
    return out << c.name;
}

class ModelPaths : public ::testing::TestWithParam<PathCase> {};

// Each row is checked on its own, so one wrong answer fails only that row's test.
TEST_P(ModelPaths, OnlyDriveAndSharePathsGoToTheViewer) {
    EXPECT_EQ(exchange::is_model_path_to_load(GetParam().path), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelPaths,
    ::testing::Values(
        // files on a drive or a share
        PathCase{"drive", u"C:\\Models\\House.ifc", true},
        PathCase{"drive_lower_case_letter", u"d:\\x.ifc", true},
        PathCase{"drive_forward_slashes", u"C:/Models/House.ifc", true},
        PathCase{"drive_non_ascii", u"C:\\Modèles\\Maison Ω.ifc", true},
        PathCase{"drive_dot_dot", u"C:\\Models\\..\\Other\\x.ifc", true},
        PathCase{"share", u"\\\\server\\share\\House.ifc", true},
        PathCase{"share_ip_address", u"\\\\10.0.0.7\\models\\a\\b.ifc", true},
        PathCase{"share_forward_slashes", u"//server/share/House.ifc", true},
        PathCase{"long_drive", u"\\\\?\\C:\\Models\\House.ifc", true},
        PathCase{"long_share", u"\\\\?\\UNC\\server\\share\\House.ifc", true},
        PathCase{"long_share_lower_case_unc", u"\\\\?\\unc\\server\\share\\House.ifc", true},
        PathCase{"name_that_only_begins_like_a_device", u"C:\\Models\\CONSOLE.ifc", true},
        PathCase{"com_without_digit", u"C:\\Models\\COM.ifc", true},
        PathCase{"com_with_two_digits", u"C:\\Models\\COM10.ifc", true},
        PathCase{"device_name_as_a_folder", u"C:\\NUL2\\AUXILIARY\\x.ifc", true},
        // devices
        PathCase{"pipe", u"\\\\.\\pipe\\fenwa", false},
        PathCase{"serial_port", u"\\\\.\\COM1", false},
        PathCase{"raw_drive", u"\\\\.\\C:", false},
        PathCase{"device_namespace_drive", u"\\\\.\\C:\\Models\\House.ifc", false},
        PathCase{"device_forward_slashes", u"//./pipe/fenwa", false},
        PathCase{"globalroot", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.ifc", false},
        PathCase{"volume_guid", u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x.ifc", false},
        PathCase{"long_pipe", u"\\\\?\\pipe\\fenwa", false},
        PathCase{"long_forward_slashes_globalroot", u"//?/GLOBALROOT/Device/x", false},
        PathCase{"nt_object_prefix", u"\\??\\C:\\Models\\House.ifc", false},
        PathCase{"reserved_name_last", u"C:\\Models\\NUL", false},
        PathCase{"reserved_name_with_extension", u"C:\\Models\\com1.ifc", false},
        PathCase{"reserved_name_lower_case", u"C:\\Models\\aux", false},
        PathCase{"reserved_name_with_colon", u"C:\\COM3:", false},
        PathCase{"reserved_name_blank_before_dot", u"C:\\x\\CON .ifc", false},
        PathCase{"reserved_name_superscript_digit", u"C:\\x\\LPT\u00B9", false},
        PathCase{"reserved_name_console_input", u"C:\\x\\CONIN$", false},
        PathCase{"reserved_name_on_share", u"\\\\server\\share\\PRN.ifc", false},
        PathCase{"reserved_name_long_form", u"\\\\?\\C:\\x\\LPT1", false},
        // paths that depend on the viewer's current folder or drive, and other forms
        PathCase{"relative", u"Models\\House.ifc", false},
        PathCase{"bare_name", u"House.ifc", false},
        PathCase{"root_of_current_drive", u"\\Models\\House.ifc", false},
        PathCase{"drive_relative", u"C:House.ifc", false},
        PathCase{"drive_alone", u"C:", false},
        PathCase{"share_without_share", u"\\\\server", false},
        PathCase{"share_root_only", u"\\\\server\\share", false},
        PathCase{"share_empty_server", u"\\\\\\share\\x.ifc", false},
        PathCase{"share_empty_share", u"\\\\server\\\\x.ifc", false},
        PathCase{"long_relative", u"\\\\?\\Models\\House.ifc", false},
        PathCase{"long_unc_without_share", u"\\\\?\\UNC\\server", false},
        PathCase{"url", u"file://server/share/x.ifc", false},
        PathCase{"empty", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
