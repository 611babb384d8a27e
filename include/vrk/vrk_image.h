#pragma once

// The firmware image format of vrk's devices: a 32-byte header, then the payload. All numbers little-endian.
// The library accepts an image only when the magic and header size are right, the header and payload fit in
// the block (or file) it was given, and the CRC-32 (IEEE 802.3, as zlib's crc32) of the payload matches. The
// device then reports the header's version as its firmware version.

#include "vrk_records.h"

#include <stdint.h>

#define QOM_FIRMWARE_IMAGE_MAGIC "VRKFWIMG"

enum { QOM_FIRMWARE_IMAGE_HEADER_SIZE = 32, QOM_FIRMWARE_VERSION_SIZE = 12 };

typedef struct QomFirmwareImageHeader {
    char magic[8];          // "VRKFWIMG", not terminated
    uint32_t headerSize;    // 32
    uint32_t payloadLength; // bytes after the header
    uint32_t payloadCrc32;
    char version[QOM_FIRMWARE_VERSION_SIZE]; // firmware version the image installs: printable ASCII,
                                             // zero-padded
} QomFirmwareImageHeader;
QOM_CHECK_SIZE(QomFirmwareImageHeader, 32);
QOM_CHECK_OFFSET(QomFirmwareImageHeader, headerSize, 8);
QOM_CHECK_OFFSET(QomFirmwareImageHeader, payloadLength, 12);
QOM_CHECK_OFFSET(QomFirmwareImageHeader, payloadCrc32, 16);
QOM_CHECK_OFFSET(QomFirmwareImageHeader, version, 20);
