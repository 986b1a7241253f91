// Fuzz target: main.cfg as the plug-in reads it at load (InFile, one >>,
// then a leading mark dropped and blanks and line ends trimmed, as an editor
// may save the file), from a stream over the input bytes (memory_file.h).
// Checks the folder read against the format in plain words.
#include <cstdint>
#include <string>

#include "bridge/exchange_format.h"
#include "exchange_model.h"
#include "framework/file_streams.h"
#include "fuzz_check.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ExchangeModel model;
    model.bytes.assign(reinterpret_cast<const char*>(data), size);
    fuzz::MemoryFile::set(model.bytes);

    InFile cfg(u"main.cfg", std::nothrow);
    CHECK(cfg.is_open());
    std::u16string exchange_dir = u"left over";
    cfg >> exchange_dir;
    exchange::normalise_config_folder(exchange_dir);

    std::u16string expected = model.next_text();
    if (!expected.empty() && expected[0] == u'\uFEFF') expected.erase(0, 1);
    CHECK(exchange_dir == fuzz::model_trim(expected));
    return 0;
}
