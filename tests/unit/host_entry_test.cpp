// The DLL's shell: every export and callback reaches the right operation of
// the one plug-in object, and the entry routine creates and deletes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bridge/plugin.h"
#include "dll/entry.h"
#include "host/viewer_functions.h"
#include "headless_testing/headless.h"

namespace {

namespace headless = platform::headless;

std::vector<std::string> calls;

class RecordingPlugin : public PluginBase {
public:
    RecordingPlugin() : PluginBase(nullptr) {}
    ~RecordingPlugin() override { calls.push_back("destructor"); }
    void on_get_api_verion(const viewer::ApiVersion* version) override
    {
        calls.push_back("on_get_api_verion " + std::to_string(version->major) + "." + std::to_string(version->minor));
    }
    void get_plugin_info(viewer::PluginInfo* info) override
    {
        info->name = u"recorded";
        calls.push_back("get_plugin_info");
    }
    void on_plugin_load(viewer::Handle viewer, platform::WindowHandle window) override
    {
        loaded_with = {viewer, window};
        calls.push_back("on_plugin_load");
    }
    void on_plugin_unload() override { calls.push_back("on_plugin_unload"); }
    void on_gui_colors_change() override { calls.push_back("on_gui_colors_change"); }
    void on_measure_change() override { calls.push_back("on_measure_change"); }
    void on_model_load() override { calls.push_back("on_model_load"); }
    void on_selection_change() override { calls.push_back("on_selection_change"); }
    void on_hover() override { calls.push_back("on_hover"); }
    void on_draw() override { calls.push_back("on_draw"); }
    void on_context_menu() override { calls.push_back("on_context_menu"); }
    void on_tab_change() override { calls.push_back("on_tab_change"); }
    void on_button_click(int id) override { calls.push_back("on_button_click " + std::to_string(id)); }

    std::pair<viewer::Handle, platform::WindowHandle> loaded_with{};
};

// The viewer's registration functions, recording which callback each got.
std::vector<std::pair<std::string, viewer::Callback>> registered;
#define RECORD_REGISTRATION(name) \
    [](viewer::Handle, viewer::Callback callback) { registered.emplace_back(#name, callback); }

class EntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        registered.clear();
        recording = new RecordingPlugin();
        plugin = recording;
        viewer::p_on_measure_change = RECORD_REGISTRATION(on_measure_change);
        viewer::p_on_model_load = RECORD_REGISTRATION(on_model_load);
        viewer::p_on_selection_change = RECORD_REGISTRATION(on_selection_change);
        viewer::p_on_draw = RECORD_REGISTRATION(on_draw);
        viewer::p_on_context_menu = RECORD_REGISTRATION(on_context_menu);
        viewer::p_on_tab_change = RECORD_REGISTRATION(on_tab_change);
        viewer::p_on_hover = RECORD_REGISTRATION(on_hover);
        viewer::p_on_draw_object_click = [](viewer::Handle, void (*)(unsigned)) { registered.emplace_back("on_draw_object_click", nullptr); };
        viewer::p_on_gallery_item_context_menu = [](viewer::Handle, void (*)(int)) { registered.emplace_back("on_gallery_item_context_menu", nullptr); };
    }
    void TearDown() override
    {
        delete plugin;
        plugin = nullptr;
#define VIEWER_FUNCTION(result, name, absent, params, args) viewer::p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    }
    RecordingPlugin* recording = nullptr;
};

TEST_F(EntryTest, ApiVersionIsFiveNineWhateverTheViewerPasses)
{
    for (viewer::ApiVersion offered : {viewer::ApiVersion{0, 0}, viewer::ApiVersion{5, 9}, viewer::ApiVersion{-1, 77}}) {
        viewer::ApiVersion answered{123, 456};
        get_api_verion(&offered, &answered);
        EXPECT_EQ(answered.major, 5);
        EXPECT_EQ(answered.minor, 9);
        EXPECT_EQ(calls.back(), "on_get_api_verion " + std::to_string(offered.major) + "." + std::to_string(offered.minor));
    }
}

TEST_F(EntryTest, OnPluginLoadStoresTheClickCallbackRegistersSixCallbacksThenForwards)
{
    int viewer_object = 0;
    int window_object = 0;
    on_plugin_load(&viewer_object, true, &window_object);

    EXPECT_EQ(recording->button_callback, &dll::button_click);
    const std::vector<std::pair<std::string, viewer::Callback>> expected = {
        {"on_measure_change", &dll::measure_change}, {"on_model_load", &dll::model_load},
        {"on_selection_change", &dll::selection_change}, {"on_draw", &dll::draw},
        {"on_context_menu", &dll::context_menu}, {"on_tab_change", &dll::tab_change}};
    EXPECT_EQ(registered, expected);   // and no hover, drawn-object or gallery callback
    EXPECT_EQ(calls, std::vector<std::string>{"on_plugin_load"});
    EXPECT_EQ(recording->loaded_with.first, &viewer_object);
    EXPECT_EQ(recording->loaded_with.second, &window_object);
}

TEST_F(EntryTest, EachExportAndCallbackReachesItsOperation)
{
    struct Route {
        void (*entry)();
        const char* operation;
    };
    const Route routes[] = {
        {on_plugin_unload, "on_plugin_unload"},      {on_gui_colors_change, "on_gui_colors_change"},
        {dll::measure_change, "on_measure_change"}, {dll::model_load, "on_model_load"},
        {dll::selection_change, "on_selection_change"}, {dll::draw, "on_draw"},
        {dll::context_menu, "on_context_menu"},     {dll::tab_change, "on_tab_change"},
    };
    for (const Route& route : routes) {
        calls.clear();
        route.entry();
        EXPECT_EQ(calls, std::vector<std::string>{route.operation});
    }
    viewer::PluginInfo info{};
    get_plugin_info(&info);
    EXPECT_EQ(calls.back(), "get_plugin_info");
    EXPECT_EQ(std::u16string(info.name), u"recorded");
}

TEST_F(EntryTest, ButtonClickAsksTheViewerWhichButtonWithTheViewerHandle)
{
    static viewer::Handle asked_with = nullptr;
    viewer::p_clicked_button = [](viewer::Handle viewer) {
        asked_with = viewer;
        return 17;
    };
    int viewer_object = 0;
    on_plugin_load(&viewer_object, false, nullptr);
    recording->viewer_handle = &viewer_object;   // the recording object does not keep it itself
    dll::button_click();
    EXPECT_EQ(calls.back(), "on_button_click 17");
    EXPECT_EQ(asked_with, &viewer_object);
}

TEST_F(EntryTest, AnExceptionInAHandlerStopsAtTheBoundary)
{
    class ThrowingPlugin : public RecordingPlugin {
        void on_model_load() override { throw 1; }
        void on_selection_change() override { throw std::runtime_error("x"); }
    };
    delete plugin;
    plugin = new ThrowingPlugin();
    EXPECT_NO_THROW(dll::model_load());
    EXPECT_NO_THROW(dll::selection_change());
}

// The entry routine as the system calls it: at process attach, at
// FreeLibrary (reserved null) and at process exit (reserved set).
class EntryRoutine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plugin, nullptr) << "a plug-in object was left behind";
        headless::reset();
        headless::set_module_file_name(u"C:\\V\\plugins_x64\\fenwa.dll");
        headless::set_known_folder(platform::KnownFolder::local_app_data, u"LOCAL");
        headless::set_known_folder(platform::KnownFolder::common_app_data, u"COMMON");
    }
    void TearDown() override
    {
        // What the process exit leaves to the system, given back here.
        delete plugin;
        plugin = nullptr;
        headless::reset();
#define VIEWER_FUNCTION(result, name, absent, params, args) viewer::p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    }
    // Attached and loaded by a viewer that offers no function: the plug-in
    // object exists and so does its polling window.
    static void attach_and_load()
    {
        ASSERT_EQ(dll::dll_main(module, dll::process_attach, nullptr), 1);
        on_plugin_load(reinterpret_cast<viewer::Handle>(0x7E1E), true, nullptr);
        ASSERT_EQ(headless::windows().size(), 1u);
        ASSERT_NE(frm_fenwa, nullptr);
    }
    static inline const platform::ModuleHandle module = reinterpret_cast<platform::ModuleHandle>(0xD11);
};

TEST_F(EntryRoutine, ThreadNotificationsChangeNothing)
{
    PluginBase* before = plugin;
    EXPECT_EQ(dll::dll_main(nullptr, dll::thread_attach, nullptr), 1);
    EXPECT_EQ(dll::dll_main(nullptr, dll::thread_detach, nullptr), 1);
    EXPECT_EQ(plugin, before);
}

TEST_F(EntryRoutine, DetachWithoutPluginDoesNothing)
{
    EXPECT_EQ(dll::dll_main(nullptr, dll::process_detach, nullptr), 1);
    EXPECT_EQ(plugin, nullptr);
}

TEST_F(EntryRoutine, AttachCreatesThePluginAndDetachDeletesIt)
{
    ASSERT_EQ(dll::dll_main(module, dll::process_attach, nullptr), 1);
    ASSERT_NE(dynamic_cast<Plugin*>(plugin), nullptr);
    EXPECT_EQ(plugin->instance, module);
    EXPECT_EQ(plugin->plugin_dir, u"C:\\V\\plugins\\fenwa_data\\");
    EXPECT_EQ(plugin->viewer_handle, nullptr);   // no viewer call before on_plugin_load

    calls.clear();
    delete plugin;
    plugin = new RecordingPlugin();
    EXPECT_EQ(dll::dll_main(module, dll::process_detach, nullptr), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"destructor"});
    EXPECT_EQ(plugin, nullptr);
}

// The attach runs under the system's loader lock, where a call into the
// shell, the registry, the window manager or COM can load other DLLs or wait
// on another thread and so hang the viewer at start. Only the kernel's
// look-ups may run there: the module's file name, the main program and its
// exported functions.
TEST_F(EntryRoutine, AttachCallsNoPlatformFunctionButTheKernelLookUps)
{
    const std::set<std::string> kernel_look_ups = {"module_file_name", "main_program", "program_symbol"};
    headless::record_calls();
    ASSERT_EQ(dll::dll_main(module, dll::process_attach, nullptr), 1);
    ASSERT_NE(plugin, nullptr);
    const std::vector<std::string> made = headless::recorded_calls();
    EXPECT_NE(std::find(made.begin(), made.end(), "module_file_name"), made.end()) << "the record missed the attach";
    for (const std::string& call : made)
        EXPECT_TRUE(kernel_look_ups.contains(call)) << call << " called under the loader lock";
}

TEST_F(EntryRoutine, TheApplicationDataFoldersAreThereWhenTheBridgeLoads)
{
    ASSERT_EQ(dll::dll_main(module, dll::process_attach, nullptr), 1);
    on_plugin_load(reinterpret_cast<viewer::Handle>(0x7E1E), true, nullptr);
    EXPECT_EQ(plugin->plugin_dir, u"C:\\V\\plugins\\fenwa_data\\");
    EXPECT_EQ(plugin->user_data_dir, u"LOCAL\\BIM Vision\\plugins\\fenwa\\");
    EXPECT_EQ(plugin->common_data_dir, u"COMMON\\BIM Vision\\plugins\\fenwa\\");
    EXPECT_EQ(static_cast<Plugin*>(plugin)->get_cfg_file(), u"LOCAL\\BIM Vision\\plugins\\fenwa\\main.cfg");
}

// At process exit the other threads are gone and the system reclaims the
// process: the detach calls nothing and frees nothing.
TEST_F(EntryRoutine, DetachAtProcessExitCallsNothingAndFreesNothing)
{
    ASSERT_NO_FATAL_FAILURE(attach_and_load());
    PluginBase* const object = plugin;
    int process_exit = 0;   // the system passes a non-null reserved pointer
    headless::record_calls();
    EXPECT_EQ(dll::dll_main(module, dll::process_detach, &process_exit), 1);
    EXPECT_EQ(headless::recorded_calls(), std::vector<std::string>{});
    EXPECT_EQ(plugin, object);
    EXPECT_EQ(headless::windows().size(), 1u) << "the polling window was destroyed";
}

// FreeLibrary after on_plugin_unload: the entry routine runs under the
// loader lock too, where only the kernel and the runtime library may be
// called. The unload has destroyed the window (which, while it exists,
// holds the library loaded: a FreeLibrary without the unload never reaches
// the entry routine), so the detach frees the object and calls nothing.
TEST_F(EntryRoutine, DetachAtFreeLibraryAfterTheUnloadCallsNothing)
{
    ASSERT_NO_FATAL_FAILURE(attach_and_load());
    on_plugin_unload();
    ASSERT_TRUE(headless::windows().empty());
    headless::record_calls();
    EXPECT_EQ(dll::dll_main(module, dll::process_detach, nullptr), 1);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_EQ(headless::recorded_calls(), std::vector<std::string>{});
}

// The viewer freed the library without on_plugin_unload (the window kept it
// loaded) and loads the plug-in again: the earlier session ends first, its
// window with it, and the plug-in starts switched off with one window.
TEST_F(EntryRoutine, ALoadWithoutAnUnloadBeforeStartsAfresh)
{
    ASSERT_NO_FATAL_FAILURE(attach_and_load());
    Plugin& bridge = *static_cast<Plugin*>(plugin);
    bridge.on_button_click(bridge.btn_on_id);
    ASSERT_TRUE(bridge.exchange.active());
    on_plugin_load(reinterpret_cast<viewer::Handle>(0x7E1E), true, nullptr);
    EXPECT_EQ(headless::windows().size(), 1u);
    EXPECT_FALSE(bridge.exchange.active());
    EXPECT_FALSE(headless::state(headless::windows().front()).timer_enabled);
}

}  // namespace
