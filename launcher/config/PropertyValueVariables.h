#pragma once

#include <string>
#include <string_view>

class Properties;

// Recognises and resolves the "${name}" references in the lines of the .lap file. "FOUND_JAVA_HOME" is late
// (it names the chosen JVM's Java home, known only after the selection); every other reference is early.
class PropertyValueVariables {
public:
    explicit PropertyValueVariables(const Properties& properties) : m_properties(properties) {}
    virtual ~PropertyValueVariables() = default;

    PropertyValueVariables(const PropertyValueVariables&) = delete;
    PropertyValueVariables& operator=(const PropertyValueVariables&) = delete;

    // True when the text holds a "${" with a "}" somewhere after it (late references included).
    static bool containsEarlyVariables(std::wstring_view text);

    // True when one of the text's references, trimmed, is "FOUND_JAVA_HOME".
    bool containsLateVariables(std::wstring_view text) const;

    // The value of one reference, given its trimmed name; empty for an unknown name or an unset environment
    // variable.
    std::wstring getVariableValue(const std::wstring& name) const;

    // Replaces every reference in text by its value, in place, and returns text. A value put in is not
    // searched again. A "${" without a "}" after it is left as it stands, with the rest of the text.
    std::wstring& resolveVariables(std::wstring& text) const;

private:
    const Properties& m_properties;
};
