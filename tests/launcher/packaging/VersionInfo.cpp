// Prints what Windows reads of a program's version information and icon group, one "name=value" line each:
// the fixed file and product versions, the strings of the first translation, and the sizes in the first icon
// group. The packaging tests compare these lines with what they asked for.
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Two independent readings of one file go to standard output. First the version resource is copied
// into memory and queried for the fixed numbers and for the strings listed here; then the file is
// mapped as data and the callback prints the sizes in its first icon group. wmain runs them in
// that order and skips the icons when the version part fails. The exit code is 2 for wrong usage,
// 1 for a failed step and 0 otherwise.
constexpr const wchar_t* kStringNames[] = {L"ProductName",    L"FileDescription", L"CompanyName",
                                           L"FileVersion",    L"ProductVersion",  L"OriginalFilename",
                                           L"LegalCopyright", L"InternalName"};

void printUtf8(const std::wstring& text) {
    // With length -1 the count includes the terminating NUL, so the string gets size - 1
    // characters and the second call writes its NUL onto the string's own terminator.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

std::wstring versionText(DWORD high, DWORD low) {
    // Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030004 give 1.2.3.4.
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
           std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
}

bool printVersionInfo(const wchar_t* file) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0) {
        return false;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file, 0, size, data.data())) {
        return false;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query returns pointers into data, not copies, so the buffer must outlive fixed,
    // translations and value.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        printUtf8(L"fixed.FileVersion=" + versionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        printUtf8(L"fixed.ProductVersion=" +
                  versionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    }
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation)) {
        // The fixed versions may already have been printed when this failure is returned.
        return false;
    }
    wchar_t prefix[64];
    // String tables are keyed by language and code page as eight hex digits: 0x0409 and 0x04B0
    // give \StringFileInfo\040904b0\.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
    for (const wchar_t* name : kStringNames) {
        wchar_t* value = nullptr;
        // A string absent from the table gets no line and does not fail the run.
        if (VerQueryValueW(data.data(), (std::wstring(prefix) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            value != nullptr) {
            printUtf8(std::wstring(name) + L"=" + value);
        }
    }
    return true;
}

// The group icon directory as it is stored in the resource (GRPICONDIR with GRPICONDIRENTRY records).
#pragma pack(push, 2)
struct IconDirectoryEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    // Packing to 2 keeps the record at 14 bytes; natural alignment would pad it to 16 and shift
    // entries[1] onward.
    WORD id;
};
struct IconDirectory {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

BOOL CALLBACK printFirstIconGroup(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR) {
    HRSRC resource = FindResourceW(module, name, type);
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    auto* directory = static_cast<const IconDirectory*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (directory == nullptr) {
        return FALSE;
    }
    auto* entries = reinterpret_cast<const IconDirectoryEntry*>(directory + 1);
    for (WORD i = 0; i < directory->count; ++i) {
        // One byte cannot hold 256, so the format stores that size as 0.
        int width = entries[i].width == 0 ? 256 : entries[i].width;
        int height = entries[i].height == 0 ? 256 : entries[i].height;
        std::printf("icon=%dx%d\n", width, height);
    }
    // FALSE ends the enumeration after the first group.
    return FALSE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: versioninfo PROGRAM\n");
        return 2;
    }
    if (!printVersionInfo(argv[1])) {
        std::fprintf(stderr, "versioninfo: no version information\n");
        return 1;
    }
    // Mapped as a data file, the program is not run and its resources stay readable.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(stderr, "versioninfo: cannot load the program's resources\n");
        return 1;
    }
    EnumResourceNamesW(module, RT_GROUP_ICON, printFirstIconGroup, 0);
    FreeLibrary(module);
    return 0;
}
