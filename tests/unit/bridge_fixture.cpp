/*
 * Sets up and tears down each bridge test around one Plugin object and the fake viewer. SetUp
 * makes a fresh temporary root holding the exchange folder, resets the headless backend, points
 * its module name and known folders at that root, fills the viewer's language texts and creates
 * the Plugin. TearDown unloads and deletes it, checks that no polling window or wrong-handle call
 * is left, and removes the root. The helpers load the plug-in (with or without a main.cfg), open a
 * four-object model, switch the exchange on, and read and write files as little-endian UTF-16
 * bytes. A write refusal replaces the file table's open until TearDown puts the native table back.
 */
#include "bridge_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bridge_test {

namespace {

// The file name whose opens for writing fail; empty: every write fails.
std::optional<std::u16string> refused_name;

// Only modes holding 'w' are refused; reads and 'a' appends always go on to the native open.
std::FILE* open_refusing_writes(const std::u16string& path, const char* mode) {
    const bool writing = std::strchr(mode, 'w') != nullptr;
    // The file is written beside itself first, then put in its place.
    const bool refused = refused_name && (refused_name->empty() || path.ends_with(*refused_name) ||
                                          path.ends_with(*refused_name + u".tmp"));
    // The name is matched at the end of the path, bare or with ".tmp"; an empty name matches every
    // path, since every path ends with the empty string.
    if (writing && refused) return nullptr;
    return platform::native_file_api().open(path, mode);
}

// A single set holding one Name text property, the only contents of each object of the standard
// model.
fake::PropertySet name_set(const char16_t* name) {
    return fake::PropertySet{1, {fake::text(u"Name", name)}};
}

}  // namespace

// Appends b to a copy of a, so that byte runs such as a mark and a text can be joined into one
// file.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void BridgeTest::SetUp() {
    // mkdtemp fills in the XXXXXX in place, so the buffer then holds the created directory's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "fenwa-bridge-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(exchange_folder());

    // Reset before steering, so that nothing set by an earlier test carries into this one.
    platform::headless::reset();
    platform::headless::set_module_file_name(module_file);
    // The known folders are given with backslashes, as the backend expects Windows paths.
    platform::headless::set_known_folder(platform::KnownFolder::local_app_data, windows_path(root_ / "local"));
    platform::headless::set_known_folder(platform::KnownFolder::common_app_data, windows_path(root_ / "common"));

    fake.language_files = {plugin_dir + u"lang.en"};
    fake.texts = {{"btn_on", u"Exchange"},
                  {"btn_on.hint", u"Switch the exchange with Fenwa on or off"},
                  {"btn_options", u"Options"},
                  {"btn_options.hint", u"Exchange folder: "}};
    fake.unknown_guid_id = unknown_id;

    // A failed ASSERT returns from SetUp before a Plugin is made, so a left-over object is not
    // overwritten.
    ASSERT_EQ(plugin, nullptr) << "a plug-in object was left behind";
    ASSERT_EQ(frm_fenwa, nullptr) << "a polling window was left behind";
    plugin = new Plugin(module);
}

void BridgeTest::TearDown() {
    if (plugin) {
        ::on_plugin_unload();
        delete plugin;
        plugin = nullptr;
    }
    EXPECT_EQ(frm_fenwa, nullptr);
    EXPECT_EQ(fake.calls_with_wrong_handle, 0) << "a viewer call got another handle than the viewer's";
    // Undoes any write refusal before the backend's reset.
    platform::file_api() = platform::native_file_api();
    refused_name.reset();
    platform::headless::reset();
    std::filesystem::remove_all(root_);
}

void BridgeTest::load_plugin() {
    ::on_plugin_load(fake::FakeViewer::handle, true, main_window);
}

void BridgeTest::load_plugin_with_exchange_folder() {
    std::filesystem::create_directories(cfg_file().parent_path());
    // main.cfg holds the folder as little-endian UTF-16 text, and the load must give back exactly
    // that folder.
    put_file(cfg_file(), little_endian(exchange_dir()));
    load_plugin();
    ASSERT_EQ(bridge().exchange_dir, exchange_dir());
}

void BridgeTest::open_standard_model() {
    fake.add_object(id1, g1, {name_set(u"first")});
    fake.add_object(id2, g2, {name_set(u"second")});
    fake.add_object(id3, g3, {name_set(u"third")});
    // The one object with no GUID.
    fake.add_object(no_guid_id, std::nullopt, {name_set(u"no guid")});
    fake.open_model(house);
}

void BridgeTest::switch_on_over_standard_model() {
    load_plugin_with_exchange_folder();
    open_standard_model();
    click_toggle();
    ASSERT_TRUE(bridge().exchange.active());
    ASSERT_TRUE(timer_on());
}

std::u16string BridgeTest::windows_path(const std::filesystem::path& path) const {
    std::u16string text = path.u16string();
    // Forward slashes become backslashes, the form the plug-in gets its paths in.
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

std::optional<std::u16string> BridgeTest::text_of(const char* name) const {
    std::optional<Bytes> bytes = bytes_of(name);
    if (!bytes) return std::nullopt;
    std::u16string text;
    // Bytes are paired little-endian; an odd last byte is dropped and a leading mark is kept as a
    // unit.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
        text += static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
    return text;
}

void BridgeTest::put_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<Bytes> BridgeTest::file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

platform::Window* BridgeTest::window() const {
    // Exactly one window is expected; if there are more, the newest is used.
    auto windows = platform::headless::windows();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? nullptr : windows.back();
}

bool BridgeTest::timer_on() const {
    if (!frm_fenwa) {
        ADD_FAILURE() << "no polling window";
        return false;
    }
    // The plug-in's timer flag must agree with the backend's record of the native timer.
    const bool enabled = frm_fenwa->timer.enabled();
    EXPECT_EQ(platform::headless::state(window()).timer_enabled, enabled) << "the native timer disagrees";
    return enabled;
}

void BridgeTest::refuse_writes_to(const char* name) {
    // Each byte is widened to one UTF-16 unit as it stands, so only ASCII names keep their
    // meaning.
    std::string ascii(name);
    refused_name = std::u16string(ascii.begin(), ascii.end());
    platform::file_api().open = open_refusing_writes;
}

void BridgeTest::refuse_all_writes() {
    refused_name = std::u16string();
    platform::file_api().open = open_refusing_writes;
}

}  // namespace bridge_test
