// Fuzz target: an exchange file as the external application might leave it,
// read the way the plug-in reads it (InFile, SkipBOM, >>) from a real file,
// then normalised as a model path and as a GUID list are. Checks the decoding
// and the normalising against plain models written unit by unit.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/exchange_format.h"
#include "fuzz_check.h"
#include "framework/file_streams.h"

namespace {

// A scratch file of this process, on tmpfs when there is one.
const std::string& scratch_path() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/fenwa-fuzz-" + std::to_string(getpid()) + ".fenwa";
    }();
    return path;
}

struct RemoveScratch {
    ~RemoveScratch() { std::remove(scratch_path().c_str()); }
} remove_scratch;

// The format in plain words: a first byte 0xFF drops the first two bytes;
// then little-endian units up to a zero unit (which is consumed) or up to
// fewer than two bytes left (an odd last byte is dropped).
struct Model {
    std::string bytes;
    std::size_t at = 0;

    void skip_mark() {
        if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF) at = std::min<std::size_t>(2, bytes.size());
    }
    std::u16string next_text() {
        std::u16string text;
        while (at + 2 <= bytes.size()) {
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
            at += 2;
            if (unit == 0) return text;
            text += unit;
        }
        at = bytes.size();
        return text;
    }
};

// Normalising in plain words, unit by unit: drop units up to U+0020 at both
// ends, then drop every CR.
std::u16string model_trim(const std::u16string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

std::u16string model_remove_cr(const std::u16string& text) {
    std::u16string kept;
    for (char16_t unit : text)
        if (unit != u'\r') kept += unit;
    return kept;
}

// The product's in-place functions, as a poll calls them, against the model.
void check_normalising(const std::u16string& text) {
    std::u16string model_path = text;
    exchange::trim_in_place(model_path);
    CHECK(model_path == model_trim(text));

    std::u16string guid_list = text;
    exchange::trim_in_place(guid_list);
    exchange::remove_cr_in_place(guid_list);
    CHECK(guid_list == model_remove_cr(model_trim(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A short input with its top bit set in the first byte is repeated into a
    // file of more than 16 KiB, so that reads past InFile's first block, and
    // zero units around it, are reached without huge inputs.
    Model model;
    const std::size_t copies = (size > 0 && size < 1024 && (data[0] & 0x80)) ? 20000 / size + 1 : 1;
    for (std::size_t i = 0; i < copies; ++i) model.bytes.append(reinterpret_cast<const char*>(data), size);

    if (std::FILE* file = std::fopen(scratch_path().c_str(), "wb")) {
        std::fwrite(model.bytes.data(), 1, model.bytes.size(), file);
        std::fclose(file);
    } else {
        return 0;
    }

    const std::u16string path(scratch_path().begin(), scratch_path().end());
    try {
        InFile in(path);
        in.SkipBOM();
        model.skip_mark();
        // Every text of the file: a zero unit ends one, the next >> goes on after it.
        for (int round = 0; round < 4; ++round) {
            std::u16string text = u"left over";
            in >> text;
            const std::u16string expected = model.next_text();
            CHECK(text == expected);
            CHECK(text.find(u'\0') == std::u16string::npos);
            check_normalising(text);
        }
    } catch (int) {
        CHECK(false);   // the file exists: opening it must not fail
    }
    return 0;
}
