// Fuzz target: an exchange file as the external application might leave it,
// read the way the plug-in reads it (InFile, SkipBOM, >>) from a real file,
// then normalised and split as the GUID list is. Checks the decoding against
// a plain model of the byte format, and the invariants of trim, remove_cr and
// split_lines (each also on a text handed over whole, which works in place).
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

void check_normalising(const std::u16string& text) {
    const std::u16string trimmed = exchange::trim(text);
    CHECK(trimmed.empty() || (trimmed.front() > u' ' && trimmed.back() > u' '));
    // Only blanks were taken, and only at the ends.
    const std::size_t front = text.find(trimmed);
    CHECK(front != std::u16string::npos);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i < front || i >= front + trimmed.size()) CHECK(text[i] <= u' ');
    CHECK(exchange::trim(std::u16string(text)) == trimmed);

    const std::u16string list = exchange::remove_cr(trimmed);
    CHECK(list.find(u'\r') == std::u16string::npos);
    CHECK(list.size() == trimmed.size() - static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), u'\r')));
    CHECK(exchange::remove_cr(std::u16string(trimmed)) == list);
    CHECK(exchange::remove_cr(exchange::trim(std::u16string(text))) == list);   // as a poll does it

    const std::vector<std::u16string> pieces = exchange::split_lines(list);
    CHECK(pieces.size() == static_cast<std::size_t>(std::count(list.begin(), list.end(), u'\n')) + 1);
    std::u16string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        CHECK(pieces[i].find(u'\n') == std::u16string::npos);
        if (i) joined += u'\n';
        joined += pieces[i];
    }
    CHECK(joined == list);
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
