// Output files the user names, by the trust layer's rule for outputs.

#include "platform/Platform.h"

namespace vrk::platform {

bool OutputFile::open(const std::string& path) {
    return m_output.open(trust::fromNarrow(path));
}

bool OutputFile::check(const std::string& path) {
    return m_output.check(trust::fromNarrow(path));
}

bool OutputFile::write(std::string_view data) {
    return m_output.write(data);
}

bool OutputFile::commit() {
    return m_output.commit();
}

bool writeOutputFile(const std::string& path, const std::string& data) {
    OutputFile file;
    return file.open(path) && file.write(data) && file.commit();
}

int processId() {
    return trust::processId();
}

} // namespace vrk::platform
