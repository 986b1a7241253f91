// Comparison of models with messages that name the first difference.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fenwa_utf8.h"
#include "ifc_model.h"

namespace ifc_test {

// Converts UTF-16 to UTF-8 so gtest can print decoded texts in failure messages.
inline std::string show(const std::u16string& text) { return fenwa_utf8::utf16_to_utf8(text); }

// Compares every field of one property. The scoped trace puts the expected name and step id into
// each failure message.
inline void expect_same_property(const ifc::Property& actual, const ifc::Property& expected) {
    SCOPED_TRACE("property " + show(expected.name) + " #" + std::to_string(expected.step_id));
    EXPECT_EQ(show(actual.name), show(expected.name));
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(show(actual.text), show(expected.text));
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.ifc_type, expected.ifc_type);
    EXPECT_EQ(actual.step_id, expected.step_id);
}

// Asserts the counts before indexing, so both vectors are read only within range. Objects and then
// sets are compared in index order, and the walk stops after the first object or set once the test
// has any failure, so a report shows one difference instead of a cascade.
inline void expect_same_model(const ifc::Model& actual, const ifc::Model& expected) {
    EXPECT_EQ(actual.schema, expected.schema);
    ASSERT_EQ(actual.objects.size(), expected.objects.size());
    for (std::size_t i = 0; i < expected.objects.size(); ++i) {
        const ifc::Object& a = actual.objects[i];
        const ifc::Object& e = expected.objects[i];
        SCOPED_TRACE("object " + std::to_string(i) + " " + e.guid);
        EXPECT_EQ(a.guid, e.guid);
        EXPECT_EQ(a.entity, e.entity);
        EXPECT_EQ(show(a.name), show(e.name));
        EXPECT_EQ(a.property_sets, e.property_sets);
        EXPECT_EQ(a.step_id, e.step_id);
        if (testing::Test::HasFailure()) return;  // one object's story is enough
    }
    ASSERT_EQ(actual.property_sets.size(), expected.property_sets.size());
    for (std::size_t i = 0; i < expected.property_sets.size(); ++i) {
        const ifc::PropertySet& a = actual.property_sets[i];
        const ifc::PropertySet& e = expected.property_sets[i];
        SCOPED_TRACE("set " + std::to_string(i) + " " + show(e.name));
        EXPECT_EQ(show(a.name), show(e.name));
        EXPECT_EQ(a.entity, e.entity);
        EXPECT_EQ(a.step_id, e.step_id);
        ASSERT_EQ(a.properties.size(), e.properties.size());
        for (std::size_t p = 0; p < e.properties.size(); ++p) expect_same_property(a.properties[p], e.properties[p]);
        if (testing::Test::HasFailure()) return;
    }
    // Checks that operator== gives the same verdict as the field-by-field comparison above.
    EXPECT_TRUE(actual == expected);  // and operator== agrees
}

}  // namespace ifc_test
