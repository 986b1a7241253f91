// Fuzz target: an exchange file as the external application might leave it,
// read the way the plug-in reads it (InFile, SkipBOM, >>) from a stream over
// the input bytes (memory_file.h: the file layer runs unchanged, no disk I/O),
// then normalised as a model path and as a GUID list are. Checks the decoding
// and the normalising against plain models written unit by unit.
#include <algorithm>
#include <cstdint>
#include <string>

#include "bridge/exchange_format.h"
#include "fuzz_check.h"
#include "framework/file_streams.h"
#include "exchange_model.h"
#include "memory_file.h"

namespace {

// The product's in-place functions, as a poll calls them, against the model.
void check_normalising(const std::u16string& text) {
    std::u16string model_path = text;
    exchange::trim_in_place(model_path);
    CHECK(model_path == fuzz::model_trim(text));

    std::u16string guid_list = text;
    exchange::trim_in_place(guid_list);
    exchange::remove_cr_in_place(guid_list);
    CHECK(guid_list == fuzz::model_remove_cr(fuzz::model_trim(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A short input with its top bit set in the first byte is repeated into a
    // file of more than 16 KiB, so that InFile's reads past its first room
    // (8 KiB), and zero units around its ends, are reached without huge inputs.
    fuzz::ExchangeModel model;
    const std::size_t copies = (size > 0 && size < 1024 && (data[0] & 0x80)) ? 20000 / size + 1 : 1;
    for (std::size_t i = 0; i < copies; ++i) model.bytes.append(reinterpret_cast<const char*>(data), size);

    fuzz::MemoryFile::set(model.bytes);

    try {
        InFile in(u"File.fenwa");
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
        CHECK(false);   // the bytes are there: opening them must not fail
    }
    return 0;
}
