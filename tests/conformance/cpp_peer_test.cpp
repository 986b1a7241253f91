// The C++ peer, fenwa_exchange.h, against the shared conformance cases: the
// bytes decoded, normalised for each file, and read back through the files;
// and the cases of bad input, with the errors' texts.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "fenwa_exchange.h"
#include "tests/conformance/case_files.h"

namespace fx = fenwa_exchange;

namespace {

// Turns properties into name/value pairs, the form `text_pairs` gives for the expected side.
std::vector<std::pair<std::u16string, std::u16string>> pairs(const std::vector<fx::Property>& properties) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const fx::Property& p : properties) out.emplace_back(p.name, p.value);
    return out;
}

// Loaded once, on first use. A throw from load_cases, such as too few cases, fails whichever test
// calls this first.
const std::vector<conformance::Case>& cases() {
    static const std::vector<conformance::Case> all = conformance::load_cases(FENWA_CONFORMANCE_CASES);
    return all;
}

TEST(CppPeerConformance, DecodesEveryCaseAsExpected) {
    for (const conformance::Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Cases without bytes are missing-file cases, checked in the next test. An absent expected
        // key compares as an empty text or list.
        if (!c.bytes) continue;
        const std::u16string text = fx::decode(*c.bytes);
        EXPECT_EQ(text, c.expected["text"].text);
        EXPECT_EQ(fx::model_path_from_text(text), c.expected["model"].text);
        EXPECT_EQ(fx::guids_from_text(text), c.expected["selection"].texts());
        EXPECT_EQ(pairs(fx::properties_from_text(text)), c.expected["properties"].text_pairs());
    }
}

TEST(CppPeerConformance, ReadsEveryCaseFromTheFiles) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fenwa-conformance-" + std::to_string(std::random_device{}()));
    for (const conformance::Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that no file from the previous case is read.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The same bytes go into all three files, and each reader takes its own part.
        if (c.bytes)
            for (std::string_view name : {fx::model_file, fx::selection_file, fx::properties_file})
                std::ofstream(fx::exchange_file(folder, name), std::ios::binary) << *c.bytes;
        const auto model = fx::read_model_path(folder);
        const auto selection = fx::read_selection(folder);
        const auto properties = fx::read_properties(folder);
        if (c.expected["missing"].flag) {
            EXPECT_FALSE(model || selection || properties);
            continue;
        }
        // ASSERT ends the whole test at the first case where any read gives nothing, so later
        // cases go unchecked.
        ASSERT_TRUE(model && selection && properties);
        EXPECT_EQ(*model, c.expected["model"].text);
        EXPECT_EQ(*selection, c.expected["selection"].texts());
        EXPECT_EQ(pairs(*properties), c.expected["properties"].text_pairs());
    }
    std::filesystem::remove_all(folder);
}

// The path in UTF-8 whatever the platform's narrow encoding, to match messages built from UTF-16
// texts.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The case's message with {folder} and {file} filled in.
std::string message(const conformance::Json& pattern, const std::filesystem::path& folder,
                    const std::filesystem::path& file) {
    std::string text = fx::utf16_to_utf8(pattern.text);
    // Each placeholder is replaced everywhere. The search resumes after the inserted value, so a
    // folder name that contains "{file}" is not expanded again.
    for (const auto& [name, value] : {std::pair{std::string("{folder}"), utf8(folder)}, {"{file}", utf8(file)}})
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    return text;
}

// Nothing for a missing folder or a plain file, so the before and after comparison works for those
// setups too.
std::optional<std::set<std::filesystem::path>> listing(const std::filesystem::path& folder) {
    if (!std::filesystem::is_directory(folder)) return std::nullopt;
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The exchange folder as the case sets it up, under `root`.
std::filesystem::path prepared_folder(const std::filesystem::path& root, const std::u16string& setup) {
    // "missing" never creates the folder. "file" puts a plain file where the folder should be.
    // "folders" makes directories with the three files' names. Any other setup leaves the empty
    // root.
    if (setup == u"missing") return root / "missing";
    if (setup == u"file") {
        std::ofstream(root / "not-a-folder", std::ios::binary).close();
        return root / "not-a-folder";
    }
    if (setup == u"folders")
        for (std::string_view name : {fx::model_file, fx::selection_file, fx::properties_file})
            std::filesystem::create_directory(fx::exchange_file(root, name));
    return root;
}

TEST(CppPeerConformance, BadInputGivesTheSameErrorsAsEveryPeer) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("fenwa-bad-input-" + std::to_string(std::random_device{}()));
    using Read = std::function<bool(const std::filesystem::path&)>;   // true: something was read
    const std::pair<std::string_view, Read> reads[] = {
        {fx::model_file, [](const auto& folder) { return fx::read_model_path(folder).has_value(); }},
        {fx::selection_file, [](const auto& folder) { return fx::read_selection(folder).has_value(); }},
        {fx::properties_file, [](const auto& folder) { return fx::read_properties(folder).has_value(); }},
    };
    for (const conformance::Case& c : conformance::load_cases(std::filesystem::path(FENWA_CONFORMANCE_CASES) / "bad-input", 7)) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::filesystem::path folder = prepared_folder(root, c.expected["setup"].text);
        // Taken before any read or write, and compared after each write expected to fail.
        const auto before = listing(folder);
        for (const auto& [name, read] : reads) {
            SCOPED_TRACE(name);
            // A null `read_error` means no error is expected. Otherwise each reader must throw
            // ExchangeError, with {file} filled in as that reader's own file.
            if (!c.expected["read_error"].is_null()) {
                try {
                    read(folder);
                    ADD_FAILURE() << "no error";
                } catch (const fx::ExchangeError& error) {
                    EXPECT_EQ(error.what(), message(c.expected["read_error"], folder, fx::exchange_file(folder, name)));
                }
            }
            // The read returns an empty optional without throwing.
            if (c.expected["reads_nothing"].flag) {
                EXPECT_FALSE(read(folder));
            }
        }
        struct Write {
            const char* key;
            std::string_view file;
            std::function<void()> write;
            std::function<bool()> reads_back;
        };
        const conformance::Json& guids = c.expected["write_selection"];
        const conformance::Json& path = c.expected["write_model"];
        const Write writes[] = {
            {"write_selection", fx::selection_file, [&] { fx::write_selection(folder, guids.texts()); },
             [&] { return fx::read_selection(folder) == guids.texts(); }},
            {"write_model", fx::model_file, [&] { fx::write_model_path(folder, path.text); },
             [&] { return fx::read_model_path(folder) == path.text; }},
        };
        for (const Write& w : writes) {
            SCOPED_TRACE(w.key);
            // A case without a key such as `write_selection` does not try that write.
            if (c.expected[w.key].is_null()) continue;
            const conformance::Json& error = c.expected["write_error"];
            // "refused" means the argument is rejected with std::invalid_argument rather than
            // ExchangeError, and its message is not compared.
            if (error.text == u"refused") {
                EXPECT_THROW(w.write(), std::invalid_argument);
            } else if (!error.is_null()) {
                try {
                    w.write();
                    ADD_FAILURE() << "no error";
                } catch (const fx::ExchangeError& raised) {
                    EXPECT_EQ(raised.what(), message(error, folder, fx::exchange_file(folder, w.file)));
                }
            } else {
                w.write();
                // Only the file named by `written` has its bytes compared, exactly, with the
                // case's bytes. Every successful write must read back.
                if (c.expected["written"].text == fx::utf8_to_utf16(w.file)) {
                    ASSERT_TRUE(c.bytes);
                    std::ifstream in(fx::exchange_file(folder, w.file), std::ios::binary);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *c.bytes);
                }
                EXPECT_TRUE(w.reads_back());
            }
            if (!error.is_null()) {
                // A failed write must leave the folder's entries as they were, or its absence
                // unchanged.
                EXPECT_EQ(listing(folder), before) << "files left behind";
            }
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace
