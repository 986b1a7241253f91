#include "bridge/working_memory.h"

namespace {

// Buffers larger than this are given back once huge lists stop coming: a
// list of 100,000 GUIDs stays below it, one of millions does not.
constexpr std::size_t kept_bytes = 8u << 20;

template <class Buffer>
void give_back_when_large(Buffer& buffer)
{
    if (buffer.capacity() * sizeof(typename Buffer::value_type) > kept_bytes)
        Buffer().swap(buffer);
}

}  // namespace

void WorkingMemory::note_use(std::size_t bytes)
{
    huge_list = huge_list || bytes > kept_bytes;
}

void WorkingMemory::event_ended()
{
    if (!huge_list) {
        give_back_when_large(selection_text);
        give_back_when_large(guid_list_ansi);
        give_back_when_large(selection_ids);
        give_back_when_large(selection_infos);
        give_back_when_large(property_records);
        give_back_when_large(properties_text);
        give_back_when_large(guid_ids);
    }
    huge_list = false;
}

void fit_to_text(std::u16string& text)
{
    if (text.capacity() * sizeof(char16_t) > kept_bytes && text.capacity() > 2 * text.size())
        text.shrink_to_fit();
}

void give_back_if_large(std::u16string& text)
{
    give_back_when_large(text);
}
