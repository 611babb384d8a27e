#pragma once

#include <cstdint>
#include <string>
#include <utility>

// One logical line of the .lap file: the line on which it begins, its text (continuation lines joined), and
// the value of a main-argument entry.
class PropertyFileEntry {
public:
    PropertyFileEntry() = default;
    PropertyFileEntry(std::int32_t lineNumber, std::wstring line);
    virtual ~PropertyFileEntry() = default;

    PropertyFileEntry(const PropertyFileEntry&) = default;
    PropertyFileEntry& operator=(const PropertyFileEntry&) = default;
    PropertyFileEntry(PropertyFileEntry&&) = default;
    PropertyFileEntry& operator=(PropertyFileEntry&&) = default;

    // The physical line, counted from 1 over every line of the file, on which the entry begins.
    std::int32_t getLineNumber() const { return m_lineNumber; }
    void setLineNumber(std::int32_t lineNumber) { m_lineNumber = lineNumber; }

    // The entry's text: as read, then its variable-resolved form once the entry is applied.
    const std::wstring& getLine() const { return m_line; }
    void setLine(std::wstring line) { m_line = std::move(line); }

    // Filled only for "movra.main.argument" entries.
    const std::wstring& getValue() const { return m_value; }
    void setValue(std::wstring value) { m_value = std::move(value); }

private:
    std::int32_t m_lineNumber = 0;
    std::wstring m_line;
    std::wstring m_value;
};
