// A host program that exports none of the viewer's names: every pointer stays
// null and every wrapper answers like an absent function.
#include <gtest/gtest.h>

#include "host/viewer_functions.h"

namespace {

// The host program defines none of the viewer's exported names, so after loading each pointer from
// the function list must still be null. The list expands into one check per entry, and the
// streamed name tells which entry failed.
TEST(FunctionTableWithoutViewer, EveryPointerStaysNull)
{
    viewer::load_viewer_functions();
#define VIEWER_FUNCTION(result, name, absent, params, args) \
    EXPECT_EQ(reinterpret_cast<void*>(viewer::p_##name), nullptr) << #name;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
}

// With every pointer null, each wrapper returns its absent result instead of calling the viewer.
// The unit factor's absent result is 1.0, not 0.0, so lengths are left unscaled. Wrappers with an
// out-parameter leave the caller's memory as it was.
TEST(FunctionTableWithoutViewer, EveryWrapperGivesItsAbsentResult)
{
    viewer::load_viewer_functions();
    viewer::ObjectId ids[1] = {5};
    viewer::ViewRect rect{1, 2, 3, 4};
    viewer::PropertySetKey key{5, 1, 0};
    EXPECT_EQ(viewer::get_selected_id(nullptr), 0u);
    EXPECT_EQ(viewer::get_all_objects_id(nullptr), 0u);
    EXPECT_EQ(viewer::get_selected(nullptr, ids, 1), 0u);
    // The id keeps its preset 5: an absent get_selected writes nothing into the caller's buffer,
    // even when it has room for one id.
    EXPECT_EQ(ids[0], 5u);
    EXPECT_EQ(viewer::calculate_object_id(nullptr, "0uN6vXsQbDUvTR8bOhTXXm"), 0u);
    EXPECT_EQ(viewer::get_property_sets(nullptr, 5, nullptr, 0), 0u);
    EXPECT_EQ(viewer::get_properties(nullptr, &key, nullptr, 0), 0u);
    EXPECT_EQ(viewer::get_loaded_ifc_path(nullptr), nullptr);
    EXPECT_FALSE(viewer::load_ifc(nullptr, u"x.ifc"));
    EXPECT_EQ(viewer::get_language(nullptr), nullptr);
    EXPECT_FALSE(viewer::load_texts(nullptr, u"lang.en"));
    EXPECT_EQ(viewer::get_text(nullptr, "btn_on"), nullptr);
    EXPECT_EQ(viewer::create_group(nullptr, 0, u"Fenwa"), 0);
    EXPECT_EQ(viewer::create_button(nullptr, 0, nullptr), 0);
    EXPECT_EQ(viewer::clicked_button(nullptr), 0);
    EXPECT_EQ(viewer::get_gui_color(nullptr, 1), 0u);
    EXPECT_FALSE(viewer::is_touch_mode(nullptr));
    EXPECT_DOUBLE_EQ(viewer::get_draw_time(nullptr), 0.0);
    EXPECT_DOUBLE_EQ(viewer::get_unit_factor(nullptr), 1.0);
    viewer::get_view_rect(nullptr, &rect);   // returns without touching the record
    EXPECT_EQ(rect.left, 1);
    // These wrappers return nothing, so the test only shows that each one returns when the viewer
    // lacks the function.
    viewer::select(nullptr, 1, true);
    viewer::select_many(nullptr, ids, 1, 2);
    viewer::apply_select_rules(nullptr);
    viewer::invalidate(nullptr);
    viewer::set_button_down(nullptr, 1, true);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
