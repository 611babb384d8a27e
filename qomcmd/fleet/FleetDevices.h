// The devices of the host for the fleet subcommands (ListDevices, GetHealth, Metrics): one read of the
// library's listing when the library has it (qomListDevices, looked up at run time), else ScanLocal and
// GetInfo, GetState and GetDrivePrivilege per device, as a library of the base interface allows (ScanLocal's
// 128 devices at most, and no last diagnostic).
#pragma once

#include "vrk/vrk.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The family of SATA drives (ops names beginning with orca, v417 or hbxsata, any case), whose SMART
// attributes have the SATA layout.
bool isSataReference(const std::string& reference);

struct FleetDevice {
    std::string reference;
    std::vector<std::string> members; // a turbo device's
    std::uint32_t drivePrivilege = 0; // Privilege; 0 when the host's applies
    bool diagnosticKnown = false;     // the library reports the last diagnostic
    std::uint32_t lastDiagnostic = QOM_DIAGNOSTIC_NONE;
    std::uint32_t infoResult = QOM_RESULT_NOT_SET; // GetInfo's OperationResult
    std::string vendorId;
    std::string productId;
    std::string serialNumber;
    std::string firmwareVersion;
    std::string devicePath;
    std::string logicalPath;
    std::uint64_t usableCapacityInSectors = 0;
    std::uint32_t sectorSize = 0;
    std::uint32_t capacityInGB = 0;
    std::uint32_t driveType = 0;   // DriveType
    std::uint32_t connectType = 0; // ConnectType
    // GetState's record (asked with QOM_LIST_STATE; a turbo device has none).
    std::shared_ptr<const QomGetStateResult> state;
    // GetStatistics' record, when asked (QOM_LIST_STATISTICS; a turbo device has none).
    std::shared_ptr<const QomGetStatisticsResult> statistics;

    bool turbo() const { return !members.empty(); }
    // A SATA drive (isSataReference), whose SMART attributes have the SATA layout: asked once.
    bool sata() const {
        if (!m_sataKnown) {
            m_sata = isSataReference(reference);
            m_sataKnown = true;
        }
        return m_sata;
    }
    // Sectors times sector size, in decimal: exact, never wrapped nor cut at 64 bits.
    std::string capacityBytes() const;

private:
    mutable bool m_sataKnown = false;
    mutable bool m_sata = false;
};

struct FleetListing {
    std::uint32_t result = QOM_RESULT_NOT_SET; // the listing's OperationResult
    bool oneRead = false;                      // the library's listing was used
    bool cut = false;                          // the fallback stopped at ScanLocal's limit
    // In pieces that never move: the listing does not say how many devices come, and a vector grown to
    // them would copy every one and hold both copies at once.
    std::deque<FleetDevice> devices;
};

// The name of a value in one of the library's named-value tables, else unnamed.
const char* nameIn(const NamedValue* table, std::int64_t value, const char* unnamed);

// A number of up to 128 bits in decimal.
std::string decimalText(unsigned __int128 value);
// The most digits of such a number.
constexpr std::size_t kMostDecimalDigits = 39;
// Writes the number in decimal at at (kMostDecimalDigits bytes at most); returns the end.
char* putDecimal(char* at, unsigned __int128 value);

// Every device, with the sections asked for (QOM_LIST_INFO, QOM_LIST_STATE, QOM_LIST_STATISTICS:
// GetStatistics at level host, the command and block counts of every single device, asked device by device of
// a library whose listing lacks them).
// seen, when given, is called with each device as soon as its sections are read, in the listing's order (a
// turbo device's drive privilege is settled later; statistics asked device by device are in); what it leaves
// of the device is what the listing keeps. Its state and statistics records may be lent for the call alone
// (the listing's own): seen reads them or leaves them in the device, never keeps a copy of their pointers.
FleetListing listFleet(std::uint32_t sections, const std::function<void(FleetDevice&)>& seen = {});
