#pragma once

// A file a subcommand writes for the user, whole or not at all: the bytes go to a new file beside it (created
// exclusively, under a name of its own), which then replaces the named file in one step. A link planted at
// the name is replaced, never followed, and a run that stops half way leaves the named file as it was. A
// device or FIFO at the name (/dev/stdout, /dev/full) takes the bytes in place.

#include <cstdio>
#include <string>

class OutputFile {
public:
    explicit OutputFile(const char* path);
    // Removes the new file when it was not put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where to write; null when the file cannot be created.
    std::FILE* stream() const { return m_stream; }
    // Flushes and closes the file and puts it in place; false when any byte may not have reached it.
    bool commit();

private:
    std::string m_path;
    std::string m_temporary; // empty: written in place
    std::FILE* m_stream = nullptr;
};
