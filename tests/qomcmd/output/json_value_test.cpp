// How the JSON form types a field's text: a table of (field name, text as formatted, JSON value).
#include "output/JsonOutput.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// Each row gives jsonFieldValue a field name and a text, and expects a JSON value of an exact
// type. Both inputs matter: the same kind of text is a number in one field and stays a string in
// another.
struct TypedCase {
    const char* name;
    const char* text;
    Json expected;
};

const TypedCase kTypedCases[] = {
    {"capacityInGB", "960", 960},
    {"highestEraseCount", "18446744073709551615", UINT64_MAX},
    {"delay", "-5", -5},
    {"count", "0", 0},
    {"count", "007", "007"},
    {"count", "0x10", "0x10"},
    {"count", "99999999999999999999", "99999999999999999999"},
    // A capacity beyond 64 bits is a number still, as near as a double holds it.
    {"capacityBytes", "18446744073709551615", UINT64_MAX},
    {"capacityBytes", "9444732965739290427392", 9444732965739290427392.0},
    {"hasAlert", "true", true},
    {"invert", "false", false},
    {"eraseCommands", "N/A", nullptr},
    {"driveType", "sasSsd", "sasSsd"},
    {"anything", "", ""},
    {"serialNumber", "12345", "12345"},
    {"firmwareVersion", "true", "true"},
    {"target", "N/A", "N/A"},
    {"supportedSectorSizes", "512,4096", Json::array({512, 4096})},
    {"supportedDifLevels", "dif0,dif3", Json::array({"dif0", "dif3"})},
    {"supportedSanitizeTypes", "", Json::array()},
};

class JsonFieldValue : public ::testing::TestWithParam<TypedCase> {};

TEST_P(JsonFieldValue, TypesTheTextAsItsFieldAsks) {
    const TypedCase& typed = GetParam();
    EXPECT_EQ(jsonFieldValue(typed.name, typed.text), typed.expected) << typed.name << "=" << typed.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonFieldValue, ::testing::ValuesIn(kTypedCases));

} // namespace
