// A host program that exports a few of the viewer's names: the table finds
// exactly those, in this program only, and a second load changes nothing.
#include <gtest/gtest.h>

#include "host/viewer_functions.h"

extern "C" {
__attribute__((visibility("default"))) viewer::ObjectId get_selected_id(viewer::Handle) { return 42; }
__attribute__((visibility("default"))) viewer::Count get_selected(viewer::Handle, viewer::ObjectId* ids, viewer::Count capacity)
{
    if (ids && capacity > 0)
        ids[0] = 7;
    return 3;
}
__attribute__((visibility("default"))) double get_unit_factor(viewer::Handle) { return 0.001; }
}

namespace {

viewer::ObjectId replacement_selected_id(viewer::Handle) { return 99; }

TEST(FunctionTable, FindsTheNamesTheProgramExports)
{
    viewer::load_viewer_functions();
    EXPECT_EQ(viewer::p_get_selected_id, &::get_selected_id);
    EXPECT_EQ(viewer::p_get_selected, &::get_selected);
    EXPECT_EQ(viewer::p_get_unit_factor, &::get_unit_factor);
    EXPECT_EQ(viewer::get_selected_id(nullptr), 42u);
    EXPECT_DOUBLE_EQ(viewer::get_unit_factor(nullptr), 0.001);
}

TEST(FunctionTable, PassesArgumentsAndResultsUnchanged)
{
    viewer::load_viewer_functions();
    EXPECT_EQ(viewer::get_selected(nullptr, nullptr, 0), 3u);   // a count query
    viewer::ObjectId id = 0;
    EXPECT_EQ(viewer::get_selected(nullptr, &id, 1), 3u);
    EXPECT_EQ(id, 7u);
}

TEST(FunctionTable, LeavesEveryOtherNameAbsent)
{
    viewer::load_viewer_functions();
    // select is also a C library function: it must not be taken for the viewer's.
    EXPECT_EQ(viewer::p_select, nullptr);
    EXPECT_EQ(viewer::p_get_draw_time, nullptr);
    EXPECT_EQ(viewer::p_load_ifc, nullptr);
    EXPECT_DOUBLE_EQ(viewer::get_draw_time(nullptr), 0.0);
    EXPECT_FALSE(viewer::load_ifc(nullptr, u"C:\\a.ifc"));
}

TEST(FunctionTable, ASecondLoadLeavesEveryPointerUnchanged)
{
    viewer::load_viewer_functions();
    viewer::p_get_selected_id = &replacement_selected_id;
    viewer::p_select = nullptr;
    viewer::load_viewer_functions();
    EXPECT_EQ(viewer::p_get_selected_id, &replacement_selected_id);
    EXPECT_EQ(viewer::get_selected_id(nullptr), 99u);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
