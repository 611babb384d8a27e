// vrkimage: wraps a payload file into a firmware image for vrk's devices.
//   vrkimage <payload file> <image file> <firmware version>
// Exit codes: 0 written, 1 a file could not be read or written, 2 bad command line.

#include "FirmwareImage.h"

#include <cstdio>
#include <string>

namespace {

// Checks the version text, reads the whole payload into memory, has vrk::buildFirmwareImage wrap
// it and writes the result, stopping at the first step that fails.
bool readWhole(const char* path, std::string& data) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        data.append(buffer, n);
    }
    // fread returns 0 both at end of file and on an error, so the stream must be asked before it
    // is closed.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const char* path, const std::string& data) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose stands first so that it runs even after a short write; it also flushes buffered
    // bytes, so a full disk may show only here.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s <payload file> <image file> <firmware version>\n", argv[0]);
        return 2;
    }
    std::string version = argv[3];
    bool printable = true;
    for (char c : version) {
        // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
        // 0x7E).
        printable = printable && c >= 0x20 && c <= 0x7E;
    }
    if (version.empty() || version.size() >= QOM_FIRMWARE_VERSION_SIZE || !printable) {
        std::fprintf(stderr, "vrkimage: the firmware version must have 1 to %d printable ASCII characters\n",
                     QOM_FIRMWARE_VERSION_SIZE - 1);
        return 2;
    }
    std::string payload;
    if (!readWhole(argv[1], payload)) {
        std::fprintf(stderr, "vrkimage: cannot read %s\n", argv[1]);
        return 1;
    }
    // Subtracting from the limit keeps header plus payload within 32 bits without a sum that could
    // wrap.
    if (payload.size() > 0xFFFFFFFFu - QOM_FIRMWARE_IMAGE_HEADER_SIZE) {
        std::fprintf(stderr, "vrkimage: %s is too large for an image\n", argv[1]);
        return 1;
    }
    if (!writeWhole(argv[2], vrk::buildFirmwareImage(payload, version))) {
        std::fprintf(stderr, "vrkimage: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
