#include "config/Properties.h"

#include "base/StringHelpers.h"
#include "platform/FileSystem.h"

namespace {

// The folder name that makes its parent the home folder.
constexpr const wchar_t* kBinFolderName = L"bin";

} // namespace

void Properties::setFullPathAndNameOfExe(const std::wstring& path) {
    m_fullPathAndNameOfExe = path;
    const std::size_t lastSeparator = path.rfind(platform::kPathSeparator);
    if (lastSeparator == std::wstring::npos) {
        return;
    }
    m_selfHomePath = path.substr(0, lastSeparator);
    const std::size_t folderStart = m_selfHomePath.rfind(platform::kPathSeparator);
    // The whole rest after the separator is compared, case included, so "binary" or "Bin" stays
    // part of the home folder. A home folder without a separator, as from a relative path, is kept
    // even when it is "bin".
    if (folderStart != std::wstring::npos &&
        m_selfHomePath.compare(folderStart + 1, std::wstring::npos, kBinFolderName) == 0) {
        m_selfHomePath.resize(folderStart);
    }
}

void Properties::setCommandLineArgument(std::size_t index, const std::wstring& text) {
    // Only growth is allowed here: resizing for a smaller index would cut off arguments already
    // stored.
    if (m_commandLineArguments.size() < index + 1) {
        m_commandLineArguments.resize(index + 1);
    }
    m_commandLineArguments[index] = text;
}

void Properties::setMainArgument(std::int32_t lineNumber, const std::wstring& value) {
    if (lineNumber < 1) {
        return;
    }
    setCommandLineArgument(
        static_cast<std::size_t>(m_numCommandLineArguments) + static_cast<std::size_t>(lineNumber), value);
}

void Properties::setJavaSystemProperty(std::size_t index, const std::wstring& option) {
    // at() throws std::out_of_range for a missing element instead of growing the list.
    m_javaSystemProperties.at(index) = option;
}

void Properties::addJarInClasspath(const std::wstring& jarPath) {
    // The separator comes first even when the string is empty, so the result then starts with one.
    m_jarsInClasspath += platform::kPathListSeparator;
    m_jarsInClasspath += jarPath;
}

void Properties::addLibraryPath(const std::wstring& dir) {
    m_libraryPath += platform::kPathListSeparator;
    m_libraryPath += dir;
}

const std::wstring& Properties::getMainClassSlashed() {
    // The field itself is rewritten, so getMainClass and toString show the slashed form
    // afterwards; a repeated call changes nothing.
    for (wchar_t& c : m_mainClass) {
        if (c == L'.') {
            c = L'/';
        }
    }
    return m_mainClass;
}

bool Properties::isTrapConsoleCtrl() const {
    return parseBoolean(m_trapConsoleCtrl);
}

std::vector<std::wstring> Properties::getMainArguments() const {
    std::vector<std::wstring> arguments;
    for (const std::wstring& argument : m_commandLineArguments) {
        if (!argument.empty()) {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

std::wstring Properties::toString() const {
    const std::pair<const wchar_t*, const std::wstring*> labelled[] = {
        {L"m_fullPathAndNameOfExe=", &m_fullPathAndNameOfExe},
        {L",m_selfHomePath=", &m_selfHomePath},
        {L",m_customJavaHomePath=", &m_customJavaHomePath},
        {L",m_customBinJvmDir=", &m_customBinJvmDir},
        {L",m_mainClass=", &m_mainClass},
        {L",m_customJvmPath=", &m_customJvmPath},
        {L",m_minJavaVersion=", &m_minJavaVersion},
        {L",m_maxJavaVersion=", &m_maxJavaVersion},
        {L",m_trapConsoleCtrl=", &m_trapConsoleCtrl},
        {L",m_jarsInClasspath=", &m_jarsInClasspath},
        {L",m_libraryPath=", &m_libraryPath},
        {L",m_debugFile=", &m_debugFile},
        {L",m_callerDir=", &m_callerDir},
    };
    std::wstring text;
    for (const auto& [label, value] : labelled) {
        text += label;
        text += *value;
    }
    const auto appendList = [&](const wchar_t* name, const std::vector<std::wstring>& list) {
        // Gaps are printed too, so the index shown is the real slot.
        for (std::size_t i = 0; i < list.size(); ++i) {
            text += L",";
            text += name;
            text += L"[" + std::to_wstring(i) + L"]=";
            text += list[i];
        }
    };
    appendList(L"m_javaSystemProperties", m_javaSystemProperties);
    appendList(L"m_commandLineArguments", m_commandLineArguments);
    return text;
}

bool Properties::firstArgumentIsServiceOption(const std::wstring& option) const {
    if (m_serviceName.empty() || m_numCommandLineArguments == 0 || m_commandLineArguments.empty()) {
        return false;
    }
    return !option.empty() && m_commandLineArguments.front() == option;
}

bool Properties::isServiceRequest() const {
    return firstArgumentIsServiceOption(m_serviceOptionInstall) || isServiceUninstallRequest();
}

bool Properties::isServiceInstallRequest() const {
    return firstArgumentIsServiceOption(m_serviceOptionInstall);
}

bool Properties::isServiceUninstallRequest() const {
    return firstArgumentIsServiceOption(m_serviceOptionUninstall);
}
