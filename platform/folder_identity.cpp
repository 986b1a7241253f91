// The identity of an exchange folder, the same in every backend and in every
// program that follows docs/protocol.md, so that a program can find the
// viewer that holds the exchange of its folder however either spells it.
#include <string>
#include <vector>

#include "platform/backend_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The path's steps, '/' read as '\', without empty and `.` steps, `..`
// taking back the step before it (never the root); ASCII letters upper case.
std::u16string normalised_folder(const std::u16string& path)
{
    std::u16string text = path;
    for (char16_t& unit : text) {
        if (unit == u'/')
            unit = u'\\';
        else if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    // A share's root, "\\SERVER\SHARE", stays whole; a drive's "C:" is the
    // first step, which `..` never takes back.
    std::u16string root;
    std::size_t start = 0;
    if (text.starts_with(u"\\\\")) {
        const std::size_t server_end = text.find(u'\\', 2);
        const std::size_t share_end = server_end == std::u16string::npos ? server_end : text.find(u'\\', server_end + 1);
        start = share_end == std::u16string::npos ? text.size() : share_end;
        root = text.substr(0, start);
    }
    std::vector<std::u16string> steps;
    for (std::size_t at = start; at <= text.size();) {
        std::size_t next = text.find(u'\\', at);
        if (next == std::u16string::npos)
            next = text.size();
        const std::u16string step = text.substr(at, next - at);
        if (step == u"..") {
            if (steps.size() > 1 || (steps.size() == 1 && !root.empty()))
                steps.pop_back();
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        at = next + 1;
    }
    std::u16string out = root;
    for (std::size_t i = 0; i < steps.size(); ++i)
        out += (i == 0 && root.empty() ? u"" : u"\\") + steps[i];
    return out;
}

// FNV-1a, 64 bits, one byte after the other.
class Fnv1a {
public:
    void add(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFFu;
            hash *= 0x100000001b3u;
        }
    }
    std::uint64_t value() const { return hash == 0 ? 1 : hash; }   // 0 means no folder

private:
    std::uint64_t hash = 0xcbf29ce484222325u;
};

}  // namespace

std::uint64_t folder_identity(const std::u16string& path)
{
    Fnv1a hash;
    // A link, a junction, a mapped drive, a short name or a \\?\ path all
    // lead to the same folder, which the file system knows by one id: its
    // volume's serial number, then its index, low bytes first.
    if (FileSystemId id; folder_file_system_id(path, id)) {
        hash.add(id.volume, 4);
        hash.add(id.index, 8);
        return hash.value();
    }
    // A folder that cannot be opened (not there yet, no access): its
    // normalised path's UTF-16 units, low byte first.
    for (const char16_t unit : normalised_folder(path))
        hash.add(unit, 2);
    return hash.value();
}

}  // namespace platform
