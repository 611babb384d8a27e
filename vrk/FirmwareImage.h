#pragma once

// Building and checking firmware images (the header of vrk_image.h, then the payload). Shared by the library
// and by the vrkimage tool.

#include "vrk/vrk_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrk {

uint32_t crc32(const uint8_t* data, size_t size);

// Header and payload of an image that installs version (at most 11 characters are kept).
std::string buildFirmwareImage(const std::string& payload, const std::string& version);

// Checks an image of which at most available bytes may be read. On success (QOM_RESULT_SUCCESS) version holds
// the firmware version it installs; otherwise the result is QOM_RESULT_IMAGE_INVALID (no header),
// QOM_RESULT_IMAGE_TRUNCATED (the payload does not fit) or QOM_RESULT_IMAGE_CORRUPTED (checksum mismatch).
uint32_t checkFirmwareImage(const uint8_t* image, size_t available, std::string& version);

} // namespace vrk
