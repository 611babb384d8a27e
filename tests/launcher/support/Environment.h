#pragma once

// Sets an environment variable of the test process (the launcher itself only reads them).

#include <cstdlib>

namespace testsupport {

inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

} // namespace testsupport
