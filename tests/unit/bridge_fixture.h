// The bridge plug-in as the viewer sees it: a fake viewer installed into the
// function table, a fresh `Plugin` in the global `plugin` (built from an
// injected DLL path and application-data folders inside a per-test scratch
// folder), and the headless polling window. Everything goes back to its
// initial state after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/gui_fenwa.h"
#include "bridge/plugin.h"
#include "fake_viewer.h"
#include "utf16_bytes.h"
#include "dll/entry.h"
#include "platform/platform.h"
#include "headless_testing/headless.h"

namespace bridge_test {

using test_bytes::Bytes;
using test_bytes::little_endian;

inline const std::u16string module_file = u"C:\\V\\plugins_x64\\fenwa.dll";
inline const std::u16string plugin_dir = u"C:\\V\\plugins\\fenwa_data\\";
inline const std::u16string house = u"C:\\Models\\House.ifc";
inline const std::u16string other = u"C:\\Models\\Other.ifc";
inline const std::u16string g1 = u"2O2Fr$t4X7Zf8NOew3FLOH";
inline const std::u16string g2 = u"1hOSvn6df7F8_7GcBWlRGQ";
inline const std::u16string g3 = u"3vB2YO$MX4xv5uCqZZG05x";
// Objects of the standard model: 11..13 carry g1..g3, 14 has no GUID. Each
// has one property "Name = <object>", so Properties.fenwa tells whose it is.
constexpr viewer::ObjectId id1 = 11, id2 = 12, id3 = 13, no_guid_id = 14;
constexpr viewer::ObjectId unknown_id = 404;   // what the viewer gives for an unknown GUID

const Bytes mark = {0xFF, 0xFE};
Bytes operator+(Bytes a, const Bytes& b);

class BridgeTest : public ::testing::Test {
public:
    // Any file's bytes, as a program beside the plug-in writes and finds them.
    static void put_file(const std::filesystem::path& path, const Bytes& bytes);
    static std::optional<Bytes> file_bytes(const std::filesystem::path& path);

protected:
    static inline const platform::ModuleHandle module = reinterpret_cast<platform::ModuleHandle>(0xD11);
    static inline const platform::WindowHandle main_window = reinterpret_cast<platform::WindowHandle>(0xB1B0);

    void SetUp() override;
    void TearDown() override;

    Plugin& bridge() const { return *static_cast<Plugin*>(plugin); }

    // The viewer loads the plug-in through the export.
    void load_plugin();
    // main.cfg names the scratch exchange folder, then the plug-in is loaded.
    void load_plugin_with_exchange_folder();
    // The standard model: the viewer has `house` open with objects 11..14.
    void open_standard_model();
    // Loaded with the exchange folder, the standard model open, the exchange
    // switched on over an exchange folder that holds nothing yet.
    void switch_on_over_standard_model();

    void click_toggle() { fake.click(bridge().btn_on_id); }
    void click_options() { fake.click(bridge().btn_options_id); }

    // A path of the scratch folder as the plug-in writes it ('\' separators).
    std::u16string windows_path(const std::filesystem::path& path) const;
    std::filesystem::path scratch() const { return root_; }
    std::filesystem::path exchange_folder() const { return root_ / "exchange"; }
    std::u16string exchange_dir() const { return windows_path(exchange_folder()); }
    std::filesystem::path cfg_file() const { return root_ / "local/BIM Vision/plugins/fenwa/main.cfg"; }

    // Exchange files as the external application writes and finds them.
    void put(const char* name, const Bytes& bytes) const { put_file(exchange_folder() / name, bytes); }
    void put_text(const char* name, const std::u16string& text) const { put(name, little_endian(text)); }
    std::optional<Bytes> bytes_of(const char* name) const { return file_bytes(exchange_folder() / name); }
    // The file's content as UTF-16 text, or nullopt when there is no file.
    std::optional<std::u16string> text_of(const char* name) const;

    // The polling window of the headless backend (the one alive now).
    platform::Window* window() const;
    // The timer as the plug-in sees it; fails the test when the window's
    // native timer disagrees.
    bool timer_on() const;

    // Makes every open of `name` for writing fail, as in a folder the
    // plug-in may read but not write.
    static void refuse_writes_to(const char* name);
    static void refuse_all_writes();

    fake::FakeViewer fake;

private:
    std::filesystem::path root_;
};

}  // namespace bridge_test
