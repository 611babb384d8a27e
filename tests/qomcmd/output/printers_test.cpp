// The GetState, GetInfo and GetStatistics printers on records whose every 32-bit word holds a distinct value
// (1000 plus its offset), so that a wrong offset shows, against expected text written by hand.
#include "../testing/VrkHome.h"
#include "output/Printers.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Test names from the expected file's name.
template <class Info> std::string caseName(const Info& info) {
    std::string name = info.param.expectedFile;
    // Cuts at the first dot, so state-sas-host3.txt becomes state-sas-host3.
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's test name, so
        // the hyphens have to go.
        c = (c == '-') ? '_' : c;
    }
    return name;
}

// A result record of the given size, every word 1000 plus its offset.
class Record {
public:
    // The word at offset 136, for example, holds 1136. Should the size not be a multiple of 4, the
    // bytes after the last whole word stay zero.
    explicit Record(std::size_t size) : m_bytes(size) {
        for (std::size_t offset = 0; offset + 4 <= size; offset += 4) {
            set(offset, static_cast<std::uint32_t>(1000 + offset));
        }
    }

    // Copies the bytes in the host's own order, which is how the printers read them. Nothing
    // checks the range: offset plus 4 must stay within the record.
    void set(std::size_t offset, std::uint32_t value) { std::memcpy(m_bytes.data() + offset, &value, 4); }
    // Covers two pattern words, so it replaces both the one at the offset and the one 4 bytes on.
    void setU64(std::size_t offset, std::uint64_t value) { std::memcpy(m_bytes.data() + offset, &value, 8); }
    void setText(std::size_t offset, std::size_t size, const char* text) {
        // The whole field is cleared first, or pattern bytes would follow the text. The text must
        // be shorter than the field to keep a terminating zero.
        std::memset(m_bytes.data() + offset, 0, size);
        std::memcpy(m_bytes.data() + offset, text, std::strlen(text));
    }
    // The pointer is good only while the record lives.
    const void* data() const { return m_bytes.data(); }

private:
    std::vector<unsigned char> m_bytes;
};

// A file that cannot be opened gives an empty string, which then fails the comparison. Binary mode
// keeps line ends as they are stored.
std::string expected(const char* name) {
    std::ifstream file(std::string(MOVRA_TEST_SOURCE_DIR) + "/expected/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The vector as "name = value" lines; the vector is freed.
std::string lines(NameValueVector* vector) {
    // A formatter that returns null shows up as a text mismatch instead of a crash.
    if (vector == nullptr) {
        return "(null)";
    }
    std::string text;
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        text += std::string(vector->pairs[i].name) + " = " + vector->pairs[i].value + "\n";
    }
    // The text already holds copies of the names and values, so the pairs can go.
    nvvDestruct(vector);
    return text;
}

// Starts from the pattern and replaces the words that need a meaningful value. Tests may call set
// on the returned record afterwards, and the later value wins: the SAS test overwrites the word at
// 212, which is 0 here.
Record stateRecord(const char* target) {
    Record record(sizeof(QomGetStateResult));
    record.set(0, QOM_RESULT_SUCCESS);
    record.setText(4, QOM_DEVICE_REFERENCE_SIZE, target);
    record.set(132, 2); // Busy
    // Bool fields alternate, so that reading a neighbour shows.
    for (const std::size_t offset : {152u, 168u, 192u, 204u, 220u, 236u}) {
        // Left alone, the word at 152 would hold 1152, which is neither 0 nor 1.
        record.set(offset, 1);
    }
    for (const std::size_t offset : {160u, 176u, 200u, 212u, 216u, 224u}) {
        record.set(offset, 0);
    }
    for (const std::size_t offset : {276u, 324u}) {
        record.set(offset, 1);
    }
    for (const std::size_t offset : {300u, 872u}) {
        record.set(offset, 0);
    }
    return record;
}

// One run of the SAS printer: the privilege goes to the VrkHome, the other two values into the
// record, and the output must equal the named file.
struct SasCase {
    const char* expectedFile;
    int hostPrivilege;
    // Written to both words, 136 and 140. It is signed so that -1 can be given; the cast turns
    // that into all ones.
    std::int32_t beaconAndPerformance;
    std::uint32_t rebuildRequired;
};

class SasStatePrinter : public ::testing::TestWithParam<SasCase> {};

// The formatter takes nothing but the record, so the privilege is set by building the VrkHome
// first, and that object stays alive through the call.
TEST_P(SasStatePrinter, PrintsTheRowsItsConditionsAllow) {
    const SasCase& c = GetParam();
    VrkHome home(c.hostPrivilege);
    Record record = stateRecord("gen4sas:drive7");
    record.set(136, static_cast<std::uint32_t>(c.beaconAndPerformance));
    record.set(140, static_cast<std::uint32_t>(c.beaconAndPerformance));
    record.set(212, c.rebuildRequired);
    EXPECT_EQ(lines(formatStateSas(record.data())), expected(c.expectedFile));
}

// The first and last cases use the same record and differ only in privilege. The middle one
// changes the record instead: 0 in the words at 136 and 140, and 1 at 212.
INSTANTIATE_TEST_SUITE_P(Cases, SasStatePrinter,
                         ::testing::Values(SasCase{"state-sas-host1-unreported.txt", 1, -1, 0},
                                           SasCase{"state-sas-host1-reported.txt", 1, 0, 1},
                                           SasCase{"state-sas-host3.txt", 3, -1, 0}),
                         caseName<::testing::TestParamInfo<SasCase>>);

TEST(SataStatePrinter, FirstAttributeSetWhenTheWordAt920IsAllOnes) {
    Record record = stateRecord("orca:drive3");
    // The pattern would leave 1920 here, which selects the second attribute set.
    record.set(920, 0xFFFFFFFFu);
    EXPECT_EQ(lines(formatStateSata(record.data())), expected("state-sata-first-set.txt"));
}

// Relies on the pattern: the word at 920 stays 1920, so it is not all ones.
TEST(SataStatePrinter, SecondAttributeSetOtherwise) {
    Record record = stateRecord("orca:drive3");
    EXPECT_EQ(lines(formatStateSata(record.data())), expected("state-sata-second-set.txt"));
}

// The model texts differ in shape: a double space with a third word, a first word of 17 letters,
// and a single word.
struct InfoCase {
    const char* expectedFile;
    int hostPrivilege;
    std::uint32_t driveType;
    const char* modelText;
};

class InfoPrinter : public ::testing::TestWithParam<InfoCase> {};

// Many of the texts carry their own offset, such as SN488 at 488, so a row read from the wrong
// place can be recognized in the output.
TEST_P(InfoPrinter, PrintsTheRowsOfTheDriveTypeAndPrivilege) {
    const InfoCase& c = GetParam();
    VrkHome home(c.hostPrivilege);
    Record record(sizeof(QomGetInfoResult));
    record.set(0, QOM_RESULT_SUCCESS);
    record.setText(4, QOM_DEVICE_REFERENCE_SIZE, "gen4sas:drive7");
    record.setText(132, 64, c.modelText);
    record.setText(196, 32, "FW-196");
    record.setText(228, 32, "BL-228");
    record.setText(260, 32, "HW-260");
    record.setText(292, 32, "XR-292");
    record.setText(352, 64, "/dev/path352");
    record.setText(416, 64, "/dev/logical416");
    record.set(480, c.driveType);
    record.set(484, 2); // sas
    record.setText(488, 64, "SN488");
    record.setText(552, 64, "WWNN552");
    record.set(616, 2); // dif2
    record.set(644, 3);
    record.set(648, 1);
    record.set(652, 3);
    record.set(664, 2);
    record.set(668, 2);
    record.set(672, 5);
    record.set(688, 2);
    record.set(692, 5);
    record.set(696, 9);
    record.set(700, 1);
    record.set(724, 3);
    record.setText(796, 16, "8GT/s");
    record.setText(812, 16, "x4");
    record.setText(828, 32, "DRV-828");
    record.set(860, 2); // opal
    // These long fields lie end to end: 4968 plus 4096 is 9064, and another 4096 gives 13160. A
    // wrong size for one would shift those after it.
    record.setText(4968, 4096, "/mnt/4968");
    record.setText(9064, 4096, "Vol9064");
    record.setText(13160, 64, "ext4");
    // Clears all 4608 bytes, which is 36 slots of 128, so that unused slots read as empty text and
    // not as pattern bytes.
    record.setText(13228, 4608, "");
    record.setText(13228, 128, "C: -> vol0");
    // Offset 256 is slot 2, which leaves slot 1 empty between two filled ones.
    record.setText(13228 + 256, 128, "D: -> vol2");
    record.setText(17836, 4608, "");
    // This second table begins where the first ends, 13228 plus 4608. Only slot 1 is filled here,
    // the very slot left empty in the first, so the two tables never have text at the same index.
    record.setText(17836 + 128, 128, "NTFS");
    EXPECT_EQ(lines(formatInfo(record.data())), expected(c.expectedFile));
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoPrinter,
                         ::testing::Values(InfoCase{"info-sas-host1.txt", 1, 3, "ACME  QX-400 extra"},
                                           InfoCase{"info-pcie-host3.txt", 3, 10, "ABCDEFGHIJKLMNOPQ RST"},
                                           InfoCase{"info-volume-host1.txt", 1, 25, "Solo"}),
                         caseName<::testing::TestParamInfo<InfoCase>>);

struct StatisticsCase {
    const char* expectedFile;
    std::uint32_t level;
    bool eraseCommandsAllOnes;
};

class StatisticsPrinter : public ::testing::TestWithParam<StatisticsCase> {};

// All ones at 192 reads as not available at level 3, but as a plain number at level 5. An ordinary
// value at level 3 is still shown as a number, so neither the level nor the value decides alone.
TEST_P(StatisticsPrinter, ShowsEraseCommandsAsNotAvailableOnlyBelowLevel5) {
    const StatisticsCase& c = GetParam();
    Record record(sizeof(QomGetStatisticsResult));
    record.set(0, QOM_RESULT_SUCCESS);
    record.setText(4, QOM_DEVICE_REFERENCE_SIZE, "gen4sas:drive7");
    record.set(132, c.level);
    if (c.eraseCommandsAllOnes) {
        // Without this the two pattern words, 1192 and 1196, form the 64-bit count.
        record.setU64(192, UINT64_MAX);
    }
    EXPECT_EQ(lines(formatStatistics(record.data())), expected(c.expectedFile));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatisticsPrinter,
                         ::testing::Values(StatisticsCase{"statistics-level3-not-counted.txt", 3, true},
                                           StatisticsCase{"statistics-level5-all-ones.txt", 5, true},
                                           StatisticsCase{"statistics-level3-counted.txt", 3, false}),
                         caseName<::testing::TestParamInfo<StatisticsCase>>);

} // namespace
