#pragma once

#include "config/PropertyFileEntry.h"
#include "config/PropertyKeys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class JVM;
class Properties;

// What the loading asks of the rest of the launcher: the run gives the real ones (runServices,
// program/RunSequence.h); tests replace either where the real one cannot show a case.
struct ConfigurationServices {
    // Chooses the JVM between the fourth and the fifth pass; every way of finding none ends the process.
    std::function<const JVM*(Properties&)> selectJvm;
    // The computer's memory status for the percentage keys.
    MemoryStatusQuery memoryStatus;
};

// Reads the .lap file beside the executable and applies it to properties (JVM selection included, except for
// a service request, Properties::isServiceRequest, which stops after the fourth pass).
void loadConfiguration(Properties& properties, ConfigurationServices services);

// The .lap file of one launch: finds it, reads it into entries and applies them in six passes, with the JVM
// selection between the fourth and the fifth.
class PropertiesFile {
public:
    PropertiesFile(Properties& properties, ConfigurationServices services);
    virtual ~PropertiesFile() = default;

    PropertiesFile(const PropertiesFile&) = delete;
    PropertiesFile& operator=(const PropertiesFile&) = delete;

    // The executable's path with ".exe" (any case) replaced by ".lap", or with ".lap" appended to any other
    // name; derived anew on every call.
    std::wstring getFileName();

    // Reads and applies the file; a file that cannot be opened fails with "Could not open file " and its
    // name, one larger than kMaxFileSize with a message naming it and the limit, before it is read.
    void load();

    // Splits the file's text into entries: lines trimmed, empty and "#" lines skipped, "^" continuation
    // joined onto the group's first line number. A physical line of more than 4999 characters fails with a
    // message naming the line and the file.
    void readEntries(std::wstring_view text, std::vector<PropertyFileEntry>& list);

    // Applies one entry: resolves its variables, then applies it as an option line or a key.
    void processEntry(PropertyFileEntry& entry);

    // A trimmed line that is not empty and begins with "#".
    static bool isComment(std::wstring_view text);
    // The text before the first "=" (the whole text when it has none).
    static std::wstring parseName(const std::wstring& text);
    // The text after the first "=" (the whole text when it has none).
    static std::wstring parseValue(const std::wstring& text);

    // Longest physical line, line break not counted.
    static constexpr std::size_t kMaxLineLength = 4999;
    // Largest file, in bytes (16 MiB): far above any real configuration, and a bound on the memory and time
    // that reading one can take.
    static constexpr std::uint64_t kMaxFileSize = 16u << 20;

private:
    std::wstring m_fileName;
    Properties& m_properties;
    ConfigurationServices m_services;
};
