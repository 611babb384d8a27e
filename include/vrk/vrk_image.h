#pragma once

// The firmware image format of vrk's devices: a 32-byte header, then the payload. All numbers little-endian.
// The library accepts an image only when the magic and header size are right, the header and payload fit in
// the image's length (or the file), and the CRC-32 (IEEE 802.3, as zlib's crc32) of the payload matches. The
// device then reports the header's version as its firmware version.

#include "vrk_records.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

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

// How the library learns an image's length. QomFirmwareUpgradeArgs.firmwareImage points at the first byte of
// an image block: the 8 bytes just before it hold the number of image bytes (a uint64_t in the caller's byte
// order), so the record keeps its layout and every copy of an image carries its own length. The library reads
// exactly that many bytes and no more; it never asks the heap how large a block is (a block's usable size
// includes allocator slack, and the caller's heap need not be the library's). The caller makes and frees the
// block with the two functions below, which are compiled into the caller and so use the caller's heap.
enum { QOM_FIRMWARE_IMAGE_LENGTH_SIZE = 8 };

// The length of the image block whose bytes begin at image.
static inline uint64_t qomFirmwareImageLength(const uint8_t* image) {
    uint64_t length;
    memcpy(&length, image - QOM_FIRMWARE_IMAGE_LENGTH_SIZE, sizeof length);
    return length;
}

// A new image block of length zeroed bytes (length 0 gives a block with no bytes); the result points at its
// first byte. Null when memory runs out or the length does not fit in memory.
static inline uint8_t* qomFirmwareImageNew(uint64_t length) {
    if (length > (uint64_t)SIZE_MAX - QOM_FIRMWARE_IMAGE_LENGTH_SIZE) {
        return NULL;
    }
    uint8_t* block = (uint8_t*)calloc(1, (size_t)length + QOM_FIRMWARE_IMAGE_LENGTH_SIZE);
    if (block == NULL) {
        return NULL;
    }
    memcpy(block, &length, sizeof length);
    return block + QOM_FIRMWARE_IMAGE_LENGTH_SIZE;
}

// Frees a block made by qomFirmwareImageNew; null is ignored.
static inline void qomFirmwareImageFree(uint8_t* image) {
    if (image != NULL) {
        free(image - QOM_FIRMWARE_IMAGE_LENGTH_SIZE);
    }
}
