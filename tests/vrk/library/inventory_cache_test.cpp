// One process asks the library many questions; the checked inventory it keeps between them must never hide a
// change that another writer made to the file, however the change was written.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string serialOf(const std::string& target) {
    QomGetInfoArgs args{};
    vrktest::setField(args.target, target);
    auto result = std::make_unique<QomGetInfoResult>();
    EXPECT_EQ(qomApiGetInfo(&args, result.get()), QOM_RESULT_SUCCESS);
    return result->serialNumber;
}

nlohmann::json inventoryWithSerial(const std::string& serial) {
    nlohmann::json device = vrktest::sasDevice("drive0");
    device["info"]["serialNumber"] = serial;
    return vrktest::inventoryOf({device});
}

void setAge(const fs::path& file, std::chrono::seconds age) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

class InventoryCache : public testing::Test {
protected:
    void SetUp() override { home.writePrivilege(3); }
    fs::path inventory() const { return home.file("vrkinventory.json"); }
    vrktest::TestHome home;
};

TEST_F(InventoryCache, AFreshFileRewrittenInPlaceWithTheSameSizeIsReadAgain) {
    home.writeInventory(inventoryWithSerial("SERIAL-A"));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    home.writeInventory(inventoryWithSerial("SERIAL-B"));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-B");
}

TEST_F(InventoryCache, ASettledFileChangedInPlaceIsReadAgain) {
    home.writeInventory(inventoryWithSerial("SERIAL-A"));
    setAge(inventory(), std::chrono::seconds(60));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    home.writeInventory(inventoryWithSerial("SERIAL-B"));
    setAge(inventory(), std::chrono::seconds(30));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-B");
}

TEST_F(InventoryCache, ASettledFileReplacedByRenameIsReadAgain) {
    home.writeInventory(inventoryWithSerial("SERIAL-A"));
    setAge(inventory(), std::chrono::seconds(60));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    const fs::path replacement = home.file("replacement.json");
    vrktest::writeText(replacement, inventoryWithSerial("SERIAL-B").dump(2));
    setAge(replacement, std::chrono::seconds(30));
    fs::rename(replacement, inventory());
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-B");
}

TEST_F(InventoryCache, AChangeMadeByThisProcessIsSeenByItsNextQuestion) {
    home.writeInventory(inventoryWithSerial("SERIAL-A"));
    setAge(inventory(), std::chrono::seconds(60));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    QomSetSerialArgs args{};
    vrktest::setField(args.target, "gen4sas:drive0");
    vrktest::setField(args.serialNumber, "SERIAL-C");
    QomSetSerialResult result{};
    ASSERT_EQ(qomApiSetSerial(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-C");
}

// A second write in place within one tick of the file system's clock leaves size and time as they were. A
// time of a whole second may come from a file system that keeps whole or even seconds: for two seconds the
// kept text is compared with the file (a time with a fraction of a second settles after 50 ms already).
TEST_F(InventoryCache, AFileRewrittenInPlaceWithinAWholeSecondIsReadAgain) {
    const fs::file_time_type second =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
    home.writeInventory(inventoryWithSerial("SERIAL-A"));
    fs::last_write_time(inventory(), second);
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-A");
    home.writeInventory(inventoryWithSerial("SERIAL-B"));
    fs::last_write_time(inventory(), second);
    EXPECT_EQ(serialOf("gen4sas:drive0"), "SERIAL-B");
}

} // namespace
