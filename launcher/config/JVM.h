#pragma once

#include <string>
#include <utility>
#include <vector>

// How a candidate's Java home lays out its VM folders.
enum class HomeLayout {
    // Registered under the older keys: a runtime keeps its VMs under <home>\bin\, a development kit under
    // <home>\jre\bin\.
    classic,
    // Registered under the keys of Java 9 and later: runtime and development kit alike keep their VMs under
    // <home>\bin\ (Linux: <home>/lib/), with no "jre" folder.
    modular,
};

// One candidate Java VM: where its VM library lies, the Java home it belongs to, its bundle ("jre" or "sdk")
// and VM type ("client" or "server"), its version text and its ranking key, the comparable version, whose
// string order is the ranking order (greater is better).
class JVM {
public:
    JVM() = default;

    const std::wstring& getJavaBundle() const { return m_javaBundle; }
    const std::wstring& getBinJvmDir() const { return m_binJvmDir; }
    const std::wstring& getVersion() const { return m_version; }
    const std::wstring& getComparableVersion() const { return m_comparableVersion; }
    const std::wstring& getJvmPath() const { return m_jvmPath; }
    const std::wstring& getJavaHomePath() const { return m_javaHomePath; }
    bool isAcceptable() const { return m_acceptable; }
    HomeLayout getHomeLayout() const { return m_homeLayout; }
    // Where an installed candidate was found (a registry key, a folder), as the debug trace names it.
    const std::wstring& getSource() const { return m_source; }
    // For the chosen record: the debug trace lines that tell how it was chosen, written after the launch's
    // own lines.
    const std::vector<std::wstring>& getSelectionTrace() const { return m_selectionTrace; }

    void setJavaBundle(const std::wstring& v) { m_javaBundle = v; }
    void setBinJvmDir(const std::wstring& v) { m_binJvmDir = v; }
    void setVersion(const std::wstring& v) { m_version = v; }
    void setComparableVersion(const std::wstring& v) { m_comparableVersion = v; }
    void setJvmPath(const std::wstring& v) { m_jvmPath = v; }
    void setJavaHomePath(const std::wstring& v) { m_javaHomePath = v; }
    void setJrePath(const std::wstring& v) { m_jrePath = v; }
    void setAcceptable(bool v) { m_acceptable = v; }
    void setHomeLayout(HomeLayout v) { m_homeLayout = v; }
    void setSource(const std::wstring& v) { m_source = v; }
    void setSelectionTrace(std::vector<std::wstring> v) { m_selectionTrace = std::move(v); }

    // The folder that holds the VM folders, ending in a separator: "<home>\bin\" for a runtime,
    // "<home>\jre\bin\" for a development kit ("<home>\bin\" for both in the modular layout). Computed on
    // the first call from the bundle and the Java home, then kept. Fails when the bundle is neither "jre" nor
    // "sdk".
    const std::wstring& getJrePath();
    // The stored JRE path as it stands (empty until getJrePath has computed it).
    const std::wstring& getStoredJrePath() const { return m_jrePath; }

    // The JRE path, binJvmDir ("client" or "server"), a separator and the VM library's name.
    std::wstring getJvmDllPath(const std::wstring& binJvmDir);
    bool jvmDllExists(const std::wstring& binJvmDir);

    // The four-component comparable form of a version text, without bundle or VM-type code: the text is cut
    // at "." and "_" (runs of them count as one), the first four tokens are each padded with zeros to three
    // characters (longer ones written whole) and followed by ".", missing ones count as "0". A text without
    // tokens gives "000.000.000.000.".
    static std::wstring getComparableVersion(const std::wstring& version);

    // Append "B<code>." for the bundle setting and "D<code>." for the VM-type setting to the comparable
    // version; a code of 0 (a requirement the candidate does not meet) also clears m_acceptable. They fail on
    // a candidate whose bundle or VM type is not set, and on a setting they do not know.
    void adjustComparableVersionForBundle(const std::wstring& desiredJavaBundle);
    void adjustComparableVersionForBinJvmDir(const std::wstring& customBinJvmDir);

    // The folder to add to the library search before the VM library is loaded, so that the libraries beside
    // it are found: the folder two levels above m_jvmPath (...\bin for ...\bin\server\jvm.dll) when it
    // exists, else empty.
    std::wstring getLibrarySearchDir() const;

    // The record in one line, as the debug trace writes it.
    std::wstring toString() const;

private:
    std::wstring m_javaBundle;
    std::wstring m_binJvmDir;
    std::wstring m_version;
    std::wstring m_comparableVersion;
    std::wstring m_jvmPath;
    std::wstring m_javaHomePath;
    std::wstring m_jrePath;
    bool m_acceptable = true;
    HomeLayout m_homeLayout = HomeLayout::classic;
    std::wstring m_source;
    std::vector<std::wstring> m_selectionTrace;
};
