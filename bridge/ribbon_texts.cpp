#include "bridge/ribbon_texts.h"

#include <string_view>

#include "host/viewer_functions.h"

namespace ribbon {

namespace {

struct BuiltinText {
    std::string_view key;
    viewer::Text english;
};

// The same words as data/lang.en; the options hint is followed directly by
// the exchange folder, so it ends in a colon and a blank.
constexpr BuiltinText builtin_texts[] = {
    {"btn_on", u"Sync with Fenwa"},
    {"btn_on.hint", u"Switch the exchange of model and selection with Fenwa on or off"},
    {"btn_options", u"Exchange folder"},
    {"btn_options.hint", u"Folder shared with Fenwa: "},
};

}  // namespace

viewer::Text builtin_english(viewer::Text8 key)
{
    if (key == nullptr)
        return nullptr;
    for (const BuiltinText& entry : builtin_texts)
        if (entry.key == key)
            return entry.english;
    return nullptr;
}

viewer::Text text(viewer::Handle viewer, viewer::Text8 key)
{
    const viewer::Text served = viewer::get_text(viewer, key);
    if (served != nullptr && served[0] != u'\0')
        return served;
    const viewer::Text english = builtin_english(key);
    return english != nullptr ? english : served;
}

}  // namespace ribbon
