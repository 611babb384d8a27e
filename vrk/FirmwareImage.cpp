// Firmware images: CRC-32 of the payload and the header that carries its length and checksum.

#include "FirmwareImage.h"

#include "vrk/vrk.h"

#include <cstring>

namespace vrk {

namespace {

// Builds firmware images in memory and checks images handed in. An image is a fixed-size header
// (magic, header size, payload length, payload CRC-32, version text) followed directly by the
// payload. The builder stores numbers through putU32 and the checker reads them through getU32,
// both lowest byte first, so the format does not depend on the host's byte order and the two must
// change together.
void putU32(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    }
}

// Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 would overflow a
// signed int.
uint32_t getU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The mask is all ones when the lowest bit is 1 and zero otherwise, so the polynomial
            // is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string buildFirmwareImage(const std::string& payload, const std::string& version) {
    std::string image(QOM_FIRMWARE_IMAGE_HEADER_SIZE, '\0');
    std::memcpy(image.data(), QOM_FIRMWARE_IMAGE_MAGIC, 8);
    putU32(image, offsetof(QomFirmwareImageHeader, headerSize), QOM_FIRMWARE_IMAGE_HEADER_SIZE);
    putU32(image, offsetof(QomFirmwareImageHeader, payloadLength), uint32_t(payload.size()));
    putU32(image, offsetof(QomFirmwareImageHeader, payloadCrc32),
           crc32(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    // One byte is left for the terminating zero that checkFirmwareImage insists on.
    std::string kept = version.substr(0, QOM_FIRMWARE_VERSION_SIZE - 1);
    std::memcpy(image.data() + offsetof(QomFirmwareImageHeader, version), kept.data(), kept.size());
    return image + payload;
}

uint32_t checkFirmwareImage(const uint8_t* image, size_t available, std::string& version) {
    if (!image || available < QOM_FIRMWARE_IMAGE_HEADER_SIZE ||
        std::memcmp(image, QOM_FIRMWARE_IMAGE_MAGIC, 8) != 0 ||
        getU32(image + offsetof(QomFirmwareImageHeader, headerSize)) != QOM_FIRMWARE_IMAGE_HEADER_SIZE) {
        return QOM_RESULT_IMAGE_INVALID;
    }
    const uint8_t* versionBytes = image + offsetof(QomFirmwareImageHeader, version);
    if (versionBytes[QOM_FIRMWARE_VERSION_SIZE - 1] != 0 || versionBytes[0] == 0) {
        return QOM_RESULT_IMAGE_INVALID;
    }
    for (const uint8_t* c = versionBytes; *c; ++c) {
        if (*c < 0x20 || *c > 0x7E) {
            return QOM_RESULT_IMAGE_INVALID; // the version is printable ASCII
        }
    }
    uint32_t length = getU32(image + offsetof(QomFirmwareImageHeader, payloadLength));
    // The subtraction cannot wrap, because images shorter than the header were turned away above.
    if (length > available - QOM_FIRMWARE_IMAGE_HEADER_SIZE) {
        return QOM_RESULT_IMAGE_TRUNCATED;
    }
    if (crc32(image + QOM_FIRMWARE_IMAGE_HEADER_SIZE, length) !=
        getU32(image + offsetof(QomFirmwareImageHeader, payloadCrc32))) {
        return QOM_RESULT_IMAGE_CORRUPTED;
    }
    version = reinterpret_cast<const char*>(versionBytes);
    return QOM_RESULT_SUCCESS;
}

} // namespace vrk
