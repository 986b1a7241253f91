// The records that cross the boundary between the viewer and its plug-ins.
// Their layout belongs to the viewer (64-bit Windows, natural alignment);
// every size and offset below is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

using ObjectId = std::uint64_t;   // a model object or one of the two pseudo-objects
using Handle = void*;             // the viewer handle given to on_plugin_load
using Count = std::uint32_t;      // counts and capacities
using Color = std::uint32_t;      // Windows colour: red in bits 0-7
using Callback = void (*)();
using Text = const char16_t*;     // zero-terminated UTF-16; null counts as empty
using Text8 = const char*;        // zero-terminated 8-bit text (text keys, GUIDs)

// A text the viewer gives as a string of our own; a null text counts as empty.
inline std::u16string text_or_empty(Text text)
{
    return text ? std::u16string(text) : std::u16string();
}

struct ApiVersion {
    std::int32_t major;   // the plug-in reports 5
    std::int32_t minor;   // the plug-in reports 9
};

struct PluginInfo {
    Text name;
    Text producer;
    Text www;
    Text email;
    Text description;
    Text data_dir;
};

struct ObjectInfo2 {
    std::uint8_t not_used[40];
    Text guid;   // null when the object has no IFC GUID
};

struct PropertySet {
    std::int32_t id;   // handed back in PropertySetKey::set
    std::uint8_t not_used[12];
};

struct PropertySetKey {
    ObjectId object;
    std::int32_t set;
    std::uint32_t not_used;
};

enum PropertyType : std::uint32_t {
    property_text = 0,
    property_real = 1,
    property_integer = 2,
    property_boolean = 3,
};

struct Property {
    std::uint64_t not_used;
    Text name;            // null counts as an empty name
    std::uint32_t type;   // PropertyType; other codes carry nothing to show
    std::uint32_t padding;
    union {
        Text text;        // type 0: null means no value text
        double number;    // types 1 to 3
    } value;
};

struct ViewRect {   // the layout of a Windows RECT, screen pixels
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

static_assert(sizeof(ApiVersion) == 8);
static_assert(offsetof(ApiVersion, major) == 0 && offsetof(ApiVersion, minor) == 4);

static_assert(sizeof(PluginInfo) == 48);
static_assert(offsetof(PluginInfo, name) == 0 && offsetof(PluginInfo, producer) == 8);
static_assert(offsetof(PluginInfo, www) == 16 && offsetof(PluginInfo, email) == 24);
static_assert(offsetof(PluginInfo, description) == 32 && offsetof(PluginInfo, data_dir) == 40);

static_assert(sizeof(ObjectInfo2) == 48);
static_assert(offsetof(ObjectInfo2, guid) == 40);

static_assert(sizeof(PropertySet) == 16);
static_assert(offsetof(PropertySet, id) == 0);

static_assert(sizeof(PropertySetKey) == 16);
static_assert(offsetof(PropertySetKey, object) == 0 && offsetof(PropertySetKey, set) == 8);

static_assert(sizeof(Property) == 32);
static_assert(offsetof(Property, name) == 8 && offsetof(Property, type) == 16);
static_assert(offsetof(Property, value) == 24 && sizeof(Property::value) == 8);

static_assert(sizeof(ViewRect) == 16);
static_assert(offsetof(ViewRect, left) == 0 && offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8 && offsetof(ViewRect, bottom) == 12);

}  // namespace viewer
