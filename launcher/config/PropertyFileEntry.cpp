/*
 * Stores the line number and takes the text over by move.
 */
#include "config/PropertyFileEntry.h"

#include <utility>

PropertyFileEntry::PropertyFileEntry(std::int32_t lineNumber, std::wstring line)
    : m_lineNumber(lineNumber), m_line(std::move(line)) {}
