// The reason qomcmd gives for an inventory the library refused: the library's own, found at run time; from a
// library without that addition, the file and the result only. qomcmd never opens the inventory, so nothing
// in its place (a FIFO, a link to an endless device) can stop or swell the run.
#include "../testing/VrkHome.h"
#include "base/InventoryDiagnosis.h"
#include "base/LibraryAdditions.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

std::uint32_t scanResult() {
    QomScanLocalArgs args{};
    QomScanLocalResult result{};
    qomApiScanLocalTurbo(&args, &result);
    return result.operationResult;
}

void replaceInventory(const VrkHome& home, const std::string& text) {
    std::FILE* file = std::fopen((home.folder() / "vrkinventory.json").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

std::string inventoryPath(const VrkHome& home) {
    return (home.folder() / "vrkinventory.json").string();
}

TEST(InventoryDiagnosis, TheLibraryAddsItsReasonsToItsInterface) {
    EXPECT_NE(findLibraryFunction("qomGetInventoryRefusalReason"), nullptr);
    EXPECT_NE(findLibraryFunction("qomGetScanLocalTotal"), nullptr);
    EXPECT_EQ(findLibraryFunction("qomNoSuchAddition"), nullptr);
}

TEST(InventoryDiagnosis, GivesTheLibrarysReason) {
    VrkHome home(1);
    replaceInventory(home, R"({"devices": [{"opsName": "gen4sas", "deviceName": "d0", "bogusKey": 1}]})");
    ASSERT_EQ(scanResult(), std::uint32_t{QOM_RESULT_INVENTORY_MALFORMED});
    const std::string line = diagnoseInventory(QOM_RESULT_INVENTORY_MALFORMED);
    EXPECT_NE(line.find(inventoryPath(home)), std::string::npos) << line;
    EXPECT_NE(line.find("bogusKey"), std::string::npos) << line;
}

TEST(InventoryDiagnosis, WithoutTheAdditionNamesTheFileAndTheResult) {
    VrkHome home(1);
    replaceInventory(home, "{");
    ASSERT_EQ(scanResult(), std::uint32_t{QOM_RESULT_INVENTORY_MALFORMED});
    EXPECT_EQ(diagnoseInventory(QOM_RESULT_INVENTORY_MALFORMED, nullptr),
              "the device inventory " + inventoryPath(home) + ": InventoryMalformed");
}

TEST(InventoryDiagnosis, NothingForOtherResults) {
    EXPECT_EQ(diagnoseInventory(QOM_RESULT_SUCCESS), "");
    EXPECT_EQ(diagnoseInventory(QOM_RESULT_DEVICE_NOT_FOUND, nullptr), "");
}

#ifndef _WIN32
// A FIFO no one writes (reading it would wait for ever) and a link to /dev/zero (reading it would never end).
TEST(InventoryDiagnosis, AnInventoryThatCannotBeReadEndsAtOnce) {
    for (const bool fifo : {true, false}) {
        VrkHome home(1);
        const auto path = home.folder() / "vrkinventory.json";
        std::filesystem::remove(path);
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", path);
        }
        ASSERT_EQ(scanResult(), std::uint32_t{QOM_RESULT_INVENTORY_MISSING});
        const std::string line = diagnoseInventory(QOM_RESULT_INVENTORY_MISSING);
        EXPECT_NE(line.find(path.string()), std::string::npos) << line;
    }
}
#endif

} // namespace
