// The plug-in base: its three folders from the DLL's place and name, its
// language texts with the English fallback, and the viewer values it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/plugin_base.h"
#include "host/viewer_functions.h"
#include "headless_testing/headless.h"

namespace {

using platform::KnownFolder;
namespace headless = platform::headless;

// The known folders are set before each test, and each test sets the module file name itself
// before it builds a PluginBase. TearDown resets the headless platform and sets every viewer
// pointer in the function list to null, so a function installed by one test cannot reach the next.
class PluginBaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        headless::set_known_folder(KnownFolder::local_app_data, u"LOCAL");
        headless::set_known_folder(KnownFolder::common_app_data, u"COMMON");
        viewer_log.clear();
    }
    void TearDown() override
    {
        headless::reset();
#define VIEWER_FUNCTION(result, name, absent, params, args) viewer::p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    }
    // It is static because the viewer pointers take captureless lambdas, and those can reach a
    // static member but cannot capture an object.
    static std::vector<std::u16string> viewer_log;
};
std::vector<std::u16string> PluginBaseTest::viewer_log;

// One DLL path and the three folders expected from it, each ending in a backslash.
struct FolderCase {
    const char16_t* dll;
    const char16_t* plugin_dir;
    const char16_t* user_data_dir;
    const char16_t* common_data_dir;
};

TEST_F(PluginBaseTest, FoldersFollowTheDllPlaceAndName)
{
    const FolderCase cases[] = {
        {u"C:\\V\\plugins_x64\\fenwa.dll", u"C:\\V\\plugins\\fenwa_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa\\", u"COMMON\\BIM Vision\\plugins\\fenwa\\"},
        {u"C:\\V\\plugins\\fenwa.dll", u"C:\\V\\plugins\\fenwa_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa\\", u"COMMON\\BIM Vision\\plugins\\fenwa\\"},
        {u"D:\\apps_x64\\viewer\\plugins\\fenwa.dll", u"D:\\apps\\fenwa_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa\\", u"COMMON\\BIM Vision\\plugins\\fenwa\\"},
        {u"C:\\V\\plugins_X64\\fenwa.dll", u"C:\\V\\plugins_X64\\fenwa_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa\\", u"COMMON\\BIM Vision\\plugins\\fenwa\\"},
        {u"C:\\V\\plugins\\fenwa_x64.dll", u"C:\\V\\plugins\\fenwa_x64_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa_x64\\", u"COMMON\\BIM Vision\\plugins\\fenwa_x64\\"},
        {u"C:\\V\\plugins\\fenwa.old.dll", u"C:\\V\\plugins\\fenwa.old_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa.old\\", u"COMMON\\BIM Vision\\plugins\\fenwa.old\\"},
        {u"C:\\V\\plugins\\fenwa", u"C:\\V\\plugins\\fenwa_data\\", u"LOCAL\\BIM Vision\\plugins\\fenwa\\", u"COMMON\\BIM Vision\\plugins\\fenwa\\"},
    };
    // The module file name is set before the object is built, because the constructor reads it to
    // fill plugin_dir.
    for (const FolderCase& c : cases) {
        headless::set_module_file_name(c.dll);
        // SCOPED_TRACE needs a narrow string. The conversion copies each UTF-16 unit into a char,
        // which only reads right for ASCII paths such as these.
        PluginBase base(nullptr);
        SCOPED_TRACE(std::string(c.dll, c.dll + std::char_traits<char16_t>::length(c.dll)));
        // The data folder is known from construction on: the viewer may ask
        // for the plug-in's description before it loads the plug-in.
        EXPECT_EQ(base.plugin_dir, c.plugin_dir);
        viewer::PluginInfo info{};
        base.get_plugin_info(&info);
        // The description points into plugin_dir's own buffer. The pointer is only valid while the
        // object lives and plugin_dir is not reassigned.
        EXPECT_EQ(info.data_dir, base.plugin_dir.c_str());   // the object's own text, not a copy
        // The application-data folders from the load on, the same at a second load.
        for (int load = 1; load <= 2; ++load) {
            // A second on_plugin_load must give the same folders, not add the sub-path to them a
            // second time.
            base.on_plugin_load(reinterpret_cast<viewer::Handle>(1), nullptr);
            EXPECT_EQ(base.plugin_dir, c.plugin_dir) << "load " << load;
            EXPECT_EQ(base.user_data_dir, c.user_data_dir) << "load " << load;
            EXPECT_EQ(base.common_data_dir, c.common_data_dir) << "load " << load;
        }
    }
}

// When the module file name and both known folders are empty, the stem falls back to "plugin".
// Every folder still ends in exactly one backslash: "\plugin_data\" and "\<sub-path>\plugin\".
TEST_F(PluginBaseTest, FoldersEndWithOneBackslashWhenTheSystemGivesNothing)
{
    headless::set_module_file_name(u"");
    headless::set_known_folder(KnownFolder::local_app_data, u"");
    headless::set_known_folder(KnownFolder::common_app_data, u"");
    PluginBase base(nullptr);
    base.on_plugin_load(reinterpret_cast<viewer::Handle>(1), nullptr);
    for (const std::u16string* folder : {&base.plugin_dir, &base.user_data_dir, &base.common_data_dir}) {
        // At least two characters, so that reading the one before the final backslash stays in
        // range.
        ASSERT_GE(folder->size(), 2u);
        EXPECT_EQ(folder->back(), u'\\');
        EXPECT_NE((*folder)[folder->size() - 2], u'\\') << std::string(folder->begin(), folder->end());
    }
    EXPECT_EQ(base.plugin_dir, u"\\plugin_data\\");
    EXPECT_EQ(base.user_data_dir, u"\\BIM Vision\\plugins\\plugin\\");
}

// A virtual call made in a base constructor runs the base's own version. So plugin_dir comes from
// the DLL name, and the override's "other" is seen only once construction is over.
TEST_F(PluginBaseTest, ADerivedDataFolderNameDoesNotTakePartInConstruction)
{
    struct Derived : PluginBase {
        Derived() : PluginBase(nullptr) {}
        std::u16string get_data_dir_name() override { return u"other"; }
    };
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    Derived derived;
    EXPECT_EQ(derived.plugin_dir, u"C:\\V\\plugins\\fenwa_data\\");
    EXPECT_EQ(derived.get_data_dir_name(), u"other");
}

// Before any load, every viewer value is empty or zero. get_file joins the data folder and a name,
// and a null name gives the data folder itself.
TEST_F(PluginBaseTest, StartsWithoutViewerValues)
{
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    PluginBase base(nullptr);
    EXPECT_EQ(base.viewer_handle, nullptr);
    EXPECT_EQ(base.parent_window, nullptr);
    EXPECT_EQ(base.button_callback, nullptr);
    EXPECT_EQ(base.all_objects_id, 0u);
    EXPECT_EQ(base.selected_id, 0u);
    EXPECT_FALSE(base.touch_mode);
    EXPECT_EQ(base.get_file(u"btn_on.png"), u"C:\\V\\plugins\\fenwa_data\\btn_on.png");
    EXPECT_EQ(base.get_file(nullptr), u"C:\\V\\plugins\\fenwa_data\\");
}

// The viewer's language functions: which paths load_texts is asked for.
const char16_t* language = nullptr;
// The paths the fake load_texts reports as loaded. It is a namespace-scope global, like language
// above, so the captureless lambdas can read them.
std::vector<std::u16string> loadable;

// A language code, the files that exist, and the paths load_texts must be asked for, in that
// order.
struct LanguageCase {
    const char16_t* code;
    std::vector<std::u16string> files;
    std::vector<std::u16string> asked;
};

TEST_F(PluginBaseTest, LanguageFallsBackToEnglish)
{
    const std::u16string dir = u"C:\\V\\plugins\\fenwa_data\\";
    // Traces: "de" with lang.de present asks only for lang.de. "de" without it asks for lang.de
    // and then lang.en. "en" with no file asks for lang.en twice, because the fallback is not
    // skipped when it is the same path. An empty or null code asks for "lang." and then lang.en.
    const LanguageCase cases[] = {
        {u"de", {dir + u"lang.de", dir + u"lang.en"}, {dir + u"lang.de"}},
        {u"de", {dir + u"lang.en"}, {dir + u"lang.de", dir + u"lang.en"}},
        {u"en", {}, {dir + u"lang.en", dir + u"lang.en"}},   // the same path twice
        {u"", {dir + u"lang.en"}, {dir + u"lang.", dir + u"lang.en"}},
        {nullptr, {dir + u"lang.en"}, {dir + u"lang.", dir + u"lang.en"}},   // null code counts as empty
    };
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    viewer::p_get_language = [](viewer::Handle) { return language; };
    viewer::p_load_texts = [](viewer::Handle, viewer::Text path) {
        viewer_log.emplace_back(path);
        return std::find(loadable.begin(), loadable.end(), std::u16string(path)) != loadable.end();
    };
    for (const LanguageCase& c : cases) {
        language = c.code;
        loadable = c.files;
        viewer_log.clear();
        PluginBase base(nullptr);
        base.on_plugin_load(reinterpret_cast<viewer::Handle>(1), nullptr);
        // The log compares every path asked for and their order, not only the file finally loaded.
        EXPECT_EQ(viewer_log, c.asked);
    }
}

// touch is static so the captureless lambda can read it. A colour change asks the viewer for touch
// mode again, so flipping touch between the calls shows the value is refreshed, not cached.
TEST_F(PluginBaseTest, LoadKeepsTheViewerAndAsksForTouchMode)
{
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    static bool touch;
    touch = true;
    viewer::p_is_touch_mode = [](viewer::Handle) { return touch; };
    PluginBase base(nullptr);
    int viewer_object = 0, window_object = 0;
    base.on_plugin_load(&viewer_object, &window_object);
    EXPECT_EQ(base.viewer_handle, &viewer_object);
    EXPECT_EQ(base.parent_window, &window_object);
    EXPECT_TRUE(base.touch_mode);
    touch = false;
    base.on_gui_colors_change();
    EXPECT_FALSE(base.touch_mode);
}

// No id is cached: each model load asks first for all_objects_id and then for selected_id. With
// the counter at 100, the first load gets 101 and 102 and the second gets 103 and 104, and the log
// shows that order.
TEST_F(PluginBaseTest, EveryModelLoadFetchesBothIdsAllObjectsFirst)
{
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    static viewer::ObjectId next;
    next = 100;
    viewer::p_get_all_objects_id = [](viewer::Handle) {
        viewer_log.push_back(u"all");
        return ++next;
    };
    viewer::p_get_selected_id = [](viewer::Handle) {
        viewer_log.push_back(u"selected");
        return ++next;
    };
    PluginBase base(nullptr);
    base.on_model_load();
    EXPECT_EQ(base.all_objects_id, 101u);
    EXPECT_EQ(base.selected_id, 102u);
    base.on_model_load();
    EXPECT_EQ(base.all_objects_id, 103u);
    EXPECT_EQ(base.selected_id, 104u);
    EXPECT_EQ(viewer_log, (std::vector<std::u16string>{u"all", u"selected", u"all", u"selected"}));
}

// With every viewer pointer null, load and model load keep the wrappers' absent results: no touch
// mode, both ids 0, and no text.
TEST_F(PluginBaseTest, WithoutAViewerEverythingDegradesQuietly)
{
    headless::set_module_file_name(u"C:\\V\\plugins\\fenwa.dll");
    PluginBase base(nullptr);
    base.on_plugin_load(reinterpret_cast<viewer::Handle>(1), nullptr);
    base.on_model_load();
    EXPECT_FALSE(base.touch_mode);
    EXPECT_EQ(base.all_objects_id, 0u);
    EXPECT_EQ(base.selected_id, 0u);
    EXPECT_EQ(base.get_text("btn_on"), nullptr);
}

}  // namespace
