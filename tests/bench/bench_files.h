// The benchmarks' exchange folder and the physical-limit baselines: the same
// bytes the plug-in moves, each file opened, written or read with a single
// fwrite or fread into a ready buffer, and closed.
#pragma once

#include <string>

namespace bench {

class TempFolder {
public:
    TempFolder();    // a fresh folder under $TMPDIR (or /tmp)
    ~TempFolder();   // removes it with its files
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder as the plug-in holds it (its '\' separators become '/').
    const std::u16string& exchange_dir() const { return dir16; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
    std::u16string dir16;
};

std::string read_bytes(const std::string& path);   // the whole file; empty when missing
void write_bytes(const std::string& path, const std::string& bytes);
// UTF-16LE bytes of a text, as the plug-in and the external application write it.
std::string utf16le(const std::u16string& text);

// One baseline step each: open, one fwrite / fread, close. False on failure.
bool write_once(const std::string& path, const std::string& bytes);
bool read_once(const std::string& path, std::string& buffer);   // reads buffer.size() bytes

}  // namespace bench
