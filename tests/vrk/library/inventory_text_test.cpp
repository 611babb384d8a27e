// The inventory's text as the library reads and writes it: which texts it refuses and why (the reason in the
// log), which JSON it accepts as a reader of JSON would, and that a change rewrites only the devices it
// changed, leaving every other byte of the file as it was.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Feeds handwritten inventory texts to the library and judges it by result code, by log line and
// by the bytes left in the file. The two small wrappers address a device by its reference alone,
// so a test first puts its inventory into a TestHome and only then asks. Refused texts are tried
// with a change, which also shows that a refusal writes nothing; accepted texts are tried with a
// read, which shows the decoded value. The remaining tests make one successful change and compare
// the file's text before and after it, not only its parsed content.
uint32_t getInfo(const std::string& target, std::string* serial = nullptr) {
    QomGetInfoArgs args{};
    vrktest::setField(args.target, target);
    auto result = std::make_unique<QomGetInfoResult>();
    const uint32_t code = qomApiGetInfo(&args, result.get());
    // The serial number is copied whatever the code is. make_unique value-initialises the record,
    // so the text does not come from uninitialised memory even when the call fails.
    if (serial) {
        *serial = result->serialNumber;
    }
    return code;
}

// Only the code comes back; the result record is dropped, because the tests here judge a change by
// the text of the file.
uint32_t setSerial(const std::string& target, const std::string& serial) {
    QomSetSerialArgs args{};
    vrktest::setField(args.target, target);
    vrktest::setField(args.serialNumber, serial);
    QomSetSerialResult result{};
    return qomApiSetSerial(&args, &result);
}

// The one valid device that most cases build on. Its reference is gen4sas:drive0, the target the
// table tests ask for, and its serial number S0 is what a read must give when the rest of the text
// is accepted.
const char* const kDevice =
    R"({"opsName": "gen4sas", "deviceName": "drive0", "info": {"serialNumber": "S0"}})";

// Joins raw text without parsing it, so that faults such as [tru] reach the library as they stand.
// The second text lands behind the closing bracket of the array and must therefore bring its own
// comma: ", \"x\": 1" gives {"devices": [...], "x": 1}.
std::string inventoryWith(const std::string& devices, const std::string& more = "") {
    return "{\"devices\": [" + devices + "]" + more + "}";
}

// One text the library must refuse. The reason is compared up to the end of the log line, so it
// has to be the complete wording and not just its beginning.
struct RefusedText {
    const char* what;
    std::string text;
    const char* reason; // what the log says after "vrk: the device inventory <path> "
};

// Some cases hold two facts at once and so fix which one is reported. An unknown key followed by a
// bad escape is reported as invalid JSON, so a syntax fault anywhere wins over a content fault
// before it. A device is named by its deviceName even when that key follows the fault, and with
// opsName given as gen4sas and then orca the message names orca, the later value.
TEST(InventoryText, TheLogSaysWhyAnInventoryIsRefused) {
    const RefusedText cases[] = {
        {"bad JSON in a comment", inventoryWith(kDevice, R"(, "comment": [tru])"), "is not valid JSON"},
        {"bad JSON after a content fault", inventoryWith(kDevice, R"(, "x": 1, "comment": "\q")"),
         "is not valid JSON"},
        {"a second document after the first", inventoryWith(kDevice) + " {}", "is not valid JSON"},
        {"deep nesting inside a device",
         inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "comment": )" +
                       std::string(100, '[') + std::string(100, ']') + "}"),
         "nests deeper than 64 levels"},
        {"the name after the fault",
         inventoryWith(R"({"opsName": "gen4sas", "serial": 1, "deviceName": "drive0"})"),
         "is malformed: device gen4sas:drive0 has an unknown key \"serial\""},
        {"a bad section value",
         inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "info": {"sectorSize": true}})"),
         "is malformed: device gen4sas:drive0 section \"info\" has a bad value for \"sectorSize\""},
        {"an unknown key beside the devices", inventoryWith(kDevice, R"(, "x": 1)"),
         "is malformed: the inventory has an unknown key \"x\""},
        {"no devices array", R"({"x": 1, "devices": {}})",
         "is malformed: the inventory must be an object with a \"devices\" array"},
        {"a device that is no object", inventoryWith(std::string(kDevice) + ", 5"),
         "is malformed: device #1 is not an object"},
        {"a member that is a turbo device",
         inventoryWith(std::string(kDevice) +
                       R"(, {"opsName": "turbo", "deviceName": "t", "members": ["turbo:u"]},
                       {"opsName": "turbo", "deviceName": "u", "members": ["gen4sas:drive0"]})"),
         "is malformed: device turbo:t: member turbo:u is not a single device of the inventory"},
        // Texts that JSON readers read two ways: one takes the first of two keys, another the last.
        {"a device key given twice",
         inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "info": {"serialNumber": "S0"},
                          "info": {}})"),
         "is malformed: device gen4sas:drive0 has the key \"info\" twice"},
        {"a key given twice before the device's name",
         inventoryWith(R"({"opsName": "gen4sas", "opsName": "orca", "deviceName": "drive0"})"),
         "is malformed: device orca:drive0 has the key \"opsName\" twice"},
        {"a section key given twice", inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0",
                          "info": {"serialNumber": "S0", "serialNumber": "S1"}})"),
         "is malformed: device gen4sas:drive0 section \"info\" has the key \"serialNumber\" twice"},
        {"a key given twice once unescaped",
         inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "drivePrivilege": 1,
                          "drive\u0050rivilege": 4})"),
         "is malformed: device gen4sas:drive0 has the key \"drivePrivilege\" twice"},
        {"a failure key given twice", inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0",
                          "failures": {"Format": {"result": 2, "result": 3}}})"),
         "is malformed: device gen4sas:drive0 failure \"Format\" has the key \"result\" twice"},
        {"the devices given twice", inventoryWith(kDevice, R"(, "devices": [])"),
         "is malformed: the inventory has the key \"devices\" twice"},
        {"a key given twice in a comment", inventoryWith(kDevice, R"(, "comment": {"a": 1, "a": 2})"),
         "is malformed: an object has the key \"a\" twice"},
        {"a second byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + inventoryWith(kDevice),
         "is not valid JSON (a second byte-order mark follows the first)"},
        {"a NUL in a device name", inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0\u0000x"})"),
         R"(is malformed: device gen4sas:drive0\u0000x "deviceName" holds a NUL character)"},
        {"a NUL in a key",
         inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "comment": {"a\u0000": 1}})"),
         "is malformed: device gen4sas:drive0 an object has a key with a NUL character"},
        {"a NUL in a member",
         inventoryWith(std::string(kDevice) +
                       R"(, {"opsName": "turbo", "deviceName": "t", "members": ["gen4sas:drive0\u0000"]})"),
         "is malformed: device turbo:t: \"members\" must list 1 to 32 device references"},
    };
    // Each case gets a home of its own, so the log searched below cannot satisfy this case with a
    // line that an earlier one left.
    for (const RefusedText& test : cases) {
        vrktest::TestHome home;
        home.writePrivilege(3);
        home.writeInventoryText(test.text);
        // A change is asked for although many of these texts hold an intact drive0: one fault
        // anywhere must stop the whole operation, not only work on the faulty device.
        EXPECT_EQ(setSerial("gen4sas:drive0", "X"), QOM_RESULT_INVENTORY_MALFORMED) << test.what;
        const std::string log = vrktest::readText(home.file("vrklogfile.txt"));
        // The path in front and the line break behind pin the message at both ends. A log line
        // that added a position after "is not valid JSON" would not match, which is why the case
        // of the second byte-order mark spells out its bracketed addition.
        const std::string expected = home.file("vrkinventory.json").string() + " " + test.reason + "\n";
        EXPECT_NE(log.find(expected), std::string::npos) << test.what << ": " << log;
        // Compared byte by byte with the input, so even a rewrite that kept the meaning would
        // fail.
        EXPECT_EQ(vrktest::readText(home.file("vrkinventory.json")), test.text) << test.what;
    }
}

// One text the library must accept, with the serial number as it reads once its escapes are
// decoded.
struct AcceptedText {
    const char* what;
    std::string text;
    const char* serial;
};

TEST(InventoryText, JsonIsReadAsAnyJsonReaderReadsIt) {
    const AcceptedText cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + inventoryWith(kDevice), "S0"},
        {"escapes in keys and texts",
         inventoryWith(
             R"({"ops\u004eame": "gen4sas", "deviceName": "drive0", "info": {"serialNumber": "A\"\u0042"}})"),
         "A\"B"},
        {"no blanks at all",
         R"({"devices":[{"opsName":"gen4sas","deviceName":"drive0","info":{"serialNumber":"Z"}}]})", "Z"},
        {"a comment of any JSON",
         inventoryWith(kDevice, R"(, "comment": {"a": [1, -2.5e3, null, true, "\u00e9"]})"), "S0"},
    };
    for (const AcceptedText& test : cases) {
        vrktest::TestHome home;
        home.writeInventoryText(test.text);
        std::string serial;
        EXPECT_EQ(getInfo("gen4sas:drive0", &serial), QOM_RESULT_SUCCESS) << test.what;
        // The value is checked besides the code, since a reader that accepted the text but left
        // its escapes undecoded would still report success.
        EXPECT_EQ(serial, test.serial) << test.what;
    }
}

// The members of an object of each kind the check reads, each valid where it stands, with the inventory that
// holds the object and how the reason names it.
struct KeyedObject {
    const char* what;
    std::vector<std::string> members; // "key": value
    std::string (*inventory)(const std::string& object);
    const char* owner;
};

std::vector<std::string> numberedMembers(const char* prefix, const char* value, size_t count) {
    std::vector<std::string> members;
    for (size_t i = 0; i < count; ++i) {
        members.push_back("\"" + std::string(prefix) + std::to_string(i) + "\": " + value);
    }
    return members;
}

std::string deviceWith(const std::string& key, const std::string& object) {
    return inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", ")" + key + "\": " + object + "}");
}

// An object of the first count members, and the member at repeat again (none when repeat is count).
std::string objectOf(const std::vector<std::string>& members, size_t count, size_t repeat) {
    std::string object = "{";
    for (size_t i = 0; i < count; ++i) {
        object += (i ? ", " : "") + members[i];
    }
    return object + (repeat < count ? ", " + members[repeat] : "") + "}";
}

// A key given twice is refused whatever the size of its object and wherever the first of the two stands: the
// check keeps a few keys in place and the others otherwise, and the keys a rule knows by their place.
TEST(InventoryText, AKeyGivenTwiceIsRefusedInAnObjectOfAnySize) {
    const KeyedObject objects[] = {
        {"a free-form object", numberedMembers("k", "[1, {\"a\": 2}]", 200),
         [](const std::string& object) { return deviceWith("comment", object); },
         "device gen4sas:drive0 an object "},
        {"the capabilities", numberedMembers("Operation", "\"Available\"", 200),
         [](const std::string& object) { return deviceWith("capabilities", object); },
         "device gen4sas:drive0 \"capabilities\" "},
        {"a section",
         {R"("vendorId": "MOVRA")",
          R"("firmwareVersion": "4.2.1")",
          R"("bootLoaderVersion": "1.0.7")",
          R"("hardwareConfigVersion": "3")",
          R"("xRomVersion": "2.1")",
          R"("usableCapacityInSectors": 1875385008)",
          R"("defaultCapacityInSectors": 1875385008)",
          R"("sectorSize": 512)",
          R"("devicePath": "/dev/sg0")",
          R"("logicalPath": "/dev/sda")",
          R"("driveType": "sasSsd")",
          R"("connectType": "sas")",
          R"("serialNumber": "S4A0000101")",
          R"("wwnn": "5000c50012340001")",
          R"("difLevel": "dif0")",
          R"("supportedSectorSizes": [512, 4096])",
          R"("productId": "MV4000S")",
          R"("supportedDifLevels": ["dif0", "dif1", "dif3"])",
          R"("supportedDiagnostics": ["short", "extended"])",
          R"("userMin": 976773168)",
          R"("userMax": 1875385008)",
          R"("encryptionMode": "selfEncrypting")",
          R"("nandTotal": 1024)",
          R"("channels": 16)",
          R"("logical": 8)",
          R"("nandBlock": 4096)",
          R"("memSize": 2048)",
          R"("firmwareType": 1)"},
         [](const std::string& object) { return deviceWith("info", object); },
         "device gen4sas:drive0 section \"info\" "},
        {"a device",
         {R"("opsName": "gen4sas")",
          R"("deviceName": "drive0")",
          R"("info": {})",
          R"("state": {})",
          R"("statistics": {})",
          R"("logPage19": {})",
          R"("log": "")",
          R"("defects": "")",
          R"("trace": "")",
          R"("fieldData": "")",
          R"("msid": "")",
          R"("tracing": false)",
          R"("captureWritesFile": false)",
          R"("resizeDefaultSupported": false)",
          R"("drivePrivilege": 0)",
          R"("cacheLineFlushSize": 0)",
          R"("capabilities": {})",
          R"("failures": {})",
          R"("comment": 0)",
          R"("factoryDefaults": 0)",
          R"("lastSanitize": 0)",
          R"("lastDiagnostic": 0)",
          R"("configImage": 0)"},
         [](const std::string& object) { return inventoryWith(object); },
         "device gen4sas:drive0 "},
    };
    // Objects of count keys with the key at repeat given again.
    const std::pair<size_t, size_t> sizes[] = {{2, 0},   {2, 1},  {16, 0},  {16, 15}, {17, 0},   {17, 15},
                                               {17, 16}, {20, 3}, {20, 19}, {23, 0},  {200, 10}, {200, 150}};
    for (const KeyedObject& object : objects) {
        for (const auto& [count, repeat] : sizes) {
            if (count > object.members.size()) {
                continue;
            }
            const std::string what = std::string(object.what) + " of " + std::to_string(count) +
                                     " keys, key " + std::to_string(repeat) + " again";
            {
                vrktest::TestHome home;
                home.writeInventoryText(object.inventory(objectOf(object.members, count, count)));
                EXPECT_EQ(getInfo("gen4sas:drive0"), QOM_RESULT_SUCCESS) << what << ", without the repeat";
            }
            vrktest::TestHome home;
            home.writePrivilege(3);
            home.writeInventoryText(object.inventory(objectOf(object.members, count, repeat)));
            EXPECT_EQ(setSerial("gen4sas:drive0", "X"), QOM_RESULT_INVENTORY_MALFORMED) << what;
            const std::string& member = object.members[repeat];
            const std::string key = member.substr(1, member.find('"', 1) - 1);
            const std::string reason = home.file("vrkinventory.json").string() +
                                       " is malformed: " + object.owner + "has the key \"" + key +
                                       "\" twice\n";
            const std::string log = vrktest::readText(home.file("vrklogfile.txt"));
            EXPECT_NE(log.find(reason), std::string::npos) << what << ": " << log;
        }
    }
}

// An inventory written by hand, in a form of its own: a change to one device leaves the other devices, the
// comment and the layout around them byte for byte as they were.
TEST(InventoryText, AChangeRewritesOnlyTheDeviceItChanged) {
    vrktest::TestHome home;
    home.writePrivilege(3);
    // The layout is uneven on purpose of the comparison: drive0 spans two lines, drive1 starts
    // with a tab and has blanks before its commas. Passing the whole text through a JSON writer
    // would even these out and show up in the checks below.
    const std::string before =
        "{\"comment\": \"hand written\",\n"
        "  \"devices\": [\n"
        "    {\"opsName\": \"gen4sas\", \"deviceName\": \"drive0\", \"drivePrivilege\": 4,\n"
        "     \"info\": {\"serialNumber\": \"OLD\"}},\n"
        "\t{ \"opsName\":\"gen4sas\" , \"deviceName\":\"drive1\",\"info\":{\"serialNumber\":\"KEEP\"} }\n"
        "  ]\n"
        "}\n";
    // Must repeat the end of the text above character for character, because it is compared as the
    // tail of the file after the change.
    const std::string second =
        "\t{ \"opsName\":\"gen4sas\" , \"deviceName\":\"drive1\",\"info\":{\"serialNumber\":\"KEEP\"} }\n"
        "  ]\n"
        "}\n";
    home.writeInventoryText(before);
    ASSERT_EQ(setSerial("gen4sas:drive0", "NEW"), QOM_RESULT_SUCCESS);

    const std::string after = vrktest::readText(home.file("vrkinventory.json"));
    // Ends with the four blanks in front of the first device, so the rewritten device starts
    // exactly at head.size(). The later cut relies on that.
    const std::string head = "{\"comment\": \"hand written\",\n  \"devices\": [\n    ";
    ASSERT_EQ(after.compare(0, head.size(), head), 0) << after;
    // Stops the test before the subtraction below, which is unsigned and would wrap round if the
    // file had become shorter than the expected tail.
    ASSERT_GE(after.size(), second.size());
    EXPECT_EQ(after.substr(after.size() - second.size()), second) << after;
    // ordered_json keeps the keys in the order of the file. Plain json sorts them, and the dump
    // built from it below could then differ from the text although the content is the same.
    nlohmann::ordered_json changed = nlohmann::ordered_json::parse(after)["devices"][0];
    EXPECT_EQ(changed["info"]["serialNumber"], "NEW");
    // The changed device is written as the library writes, indented to where it stands.
    EXPECT_EQ(after.substr(head.size(), after.size() - head.size() - second.size()), [&] {
        // dump(2) indents as if the device stood in the first column, while it stands four blanks
        // in. Every line after the first is therefore moved by four; the first has its blanks from
        // the head already.
        std::string text = changed.dump(2);
        // The search goes on behind the line break and the four blanks just put in. With a break
        // at position 1 the blanks fill 2 to 5 and the next search starts at 6.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 5)) {
            text.insert(at + 1, "    ");
        }
        // The comma and line break between the two devices belong to neither the head nor the
        // tail, so they are left over in the cut and have to be added here.
        return text + ",\n";
    }());
}

// A change keeps the text of every value it does not change, numbers included: a number beyond 64 bits or
// below the smallest double, an exponent, an escape, all as written.
TEST(InventoryText, AChangeKeepsTheTextOfWhatItDoesNotChange) {
    vrktest::TestHome home;
    home.writePrivilege(3);
    struct Kept {
        std::string comment;
        std::vector<std::string> texts; // as they must stand in the changed device
    };
    // The array is given as single numbers with what follows them, not as one text, because
    // rewriting the device may spread it over several lines. Only the numbers must stay: 2E3 read
    // and written as a double would lose its form, and 1e-400 would become 0.
    const Kept cases[] = {
        {"123456789012345678901234567890", {"123456789012345678901234567890"}},
        {"1e-400", {"1e-400"}},
        {"[1.0, 2E3, -0.50, 1e+2]", {"1.0,", "2E3,", "-0.50,", "1e+2\n"}},
        {R"("caf\u00e9 \/")", {R"("caf\u00e9 \/")"}},
        {R"({"n": 1.5e308, "m": 4.9406564584124654e-324})",
         {R"("n": 1.5e308)", R"("m": 4.9406564584124654e-324)"}},
    };
    for (const Kept& test : cases) {
        // The comment sits inside the device that changes, not beside it, so it is part of the
        // text that gets rewritten. The vendorId even shares the info section with the new serial
        // number.
        home.writeInventoryText(
            inventoryWith(R"({"opsName": "gen4sas", "deviceName": "drive0", "comment": )" + test.comment +
                          R"(, "info": {"serialNumber": "OLD", "vendorId": "M\u004fVRA"}})"));
        ASSERT_EQ(setSerial("gen4sas:drive0", "NEW"), QOM_RESULT_SUCCESS) << test.comment;
        const std::string after = vrktest::readText(home.file("vrkinventory.json"));
        for (const std::string& text : test.texts) {
            EXPECT_NE(after.find(text), std::string::npos) << text << "\n" << after;
        }
        // Decoding the escape and writing it again would give "MOVRA", which means the same but is
        // not the text that was there.
        EXPECT_NE(after.find(R"("vendorId": "M\u004fVRA")"), std::string::npos) << after;
        EXPECT_NE(after.find(R"("serialNumber": "NEW")"), std::string::npos) << after;
    }
}

// An inventory the library wrote stays exactly what writing the whole inventory would give.
TEST(InventoryText, ALibraryWrittenInventoryStaysInItsForm) {
    vrktest::TestHome home;
    home.writePrivilege(3);
    json inventory = vrktest::inventoryOf({vrktest::sasDevice("drive0"), vrktest::sasDevice("drive1"),
                                           vrktest::turboDevice("t0", {"gen4sas:drive0", "gen4sas:drive1"})});
    // The text is written with its form spelled out, two blanks of indent and a final line break,
    // since the same expression is the expected result at the end.
    vrktest::writeText(home.file("vrkinventory.json"), inventory.dump(2) + "\n");
    // drive1 stands between two other devices, so the text must join correctly on both sides of
    // the change.
    ASSERT_EQ(setSerial("gen4sas:drive1", "CHANGED"), QOM_RESULT_SUCCESS);
    // The same change is made to the parsed value, at index 1 for drive1. Dumping all of it then
    // gives the text a complete rewrite would have produced.
    inventory["devices"][1]["info"]["serialNumber"] = "CHANGED";
    EXPECT_EQ(vrktest::readText(home.file("vrkinventory.json")), inventory.dump(2) + "\n");
}

} // namespace
