// Reading the library's JSON documents with a bound on their nesting.

#include "Json.h"

#include <unordered_map>

namespace vrk {

namespace {

// Whether arrays and objects nest deeper than limit; brackets inside texts do not count.
bool nestsDeeperThan(const std::string& text, size_t limit) {
    // Runs on text not yet parsed, so it counts both bracket kinds together and leaves mismatched
    // pairs to the parser.
    size_t depth = 0;
    bool inText = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            // The character after a backslash is skipped, so an escaped quote doesn't end the text
            // and expose the brackets after it.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // Exactly limit levels are allowed: with limit 2, "[[" passes and the third "["
            // returns true.
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned count.
            --depth;
        }
    }
    return false;
}

// The scalars of a valid JSON text by their place: each step of the place is a key or an index, written as
// its length, ":" and itself, so no two places share a name.
class ScalarTexts {
public:
    // Walks the whole text once, starting from the empty place. The views kept point into text, so
    // it must outlive this object.
    explicit ScalarTexts(std::string_view text) : m_text(text) {
        std::string place;
        value(place);
    }
    // The text of the scalar at place, or null.
    const std::string_view* find(const std::string& place) const {
        auto found = m_scalars.find(place);
        return found == m_scalars.end() ? nullptr : &found->second;
    }

private:
    void blanks() {
        while (m_next < m_text.size() && (m_text[m_next] == ' ' || m_text[m_next] == '\t' ||
                                          m_text[m_next] == '\n' || m_text[m_next] == '\r')) {
            ++m_next;
        }
    }
    // Expects m_next on the opening quote and leaves it past the closing one; the view returned
    // includes both quotes and keeps escapes as written.
    std::string_view string() {
        const size_t begin = m_next++;
        while (m_next < m_text.size() && m_text[m_next] != '"') {
            m_next += m_text[m_next] == '\\' ? 2 : 1;
        }
        ++m_next;
        return m_text.substr(begin, m_next - begin);
    }
    // Reads one value and recurses into its children. place is shared by the whole recursion, so
    // each level appends its step and cuts it off again.
    void value(std::string& place) {
        blanks();
        if (m_next >= m_text.size()) {
            return;
        }
        const char c = m_text[m_next];
        if (c == '{' || c == '[') {
            ++m_next;
            size_t index = 0;
            for (blanks(); m_next < m_text.size() && m_text[m_next] != '}' && m_text[m_next] != ']';
                 blanks()) {
                std::string step;
                if (c == '{') {
                    const std::string_view key = string();
                    step = key.find('\\') == std::string_view::npos
                               ? std::string(key.substr(1, key.size() - 2))
                               : Json::parse(key).get<std::string>();
                    blanks();
                    ++m_next; // ":"
                } else {
                    step = std::to_string(index++);
                }
                const size_t size = place.size();
                // In {"a":[5]} the 5 is filed under "1:a1:0".
                place += std::to_string(step.size()) + ":" + step;
                value(place);
                place.resize(size);
                blanks();
                if (m_next < m_text.size() && m_text[m_next] == ',') {
                    ++m_next;
                }
            }
            ++m_next;
            return;
        }
        const size_t begin = m_next;
        if (c == '"') {
            string();
        } else {
            while (m_next < m_text.size() && m_text[m_next] != ',' && m_text[m_next] != '}' &&
                   m_text[m_next] != ']' && m_text[m_next] != ' ' && m_text[m_next] != '\t' &&
                   m_text[m_next] != '\n' && m_text[m_next] != '\r') {
                ++m_next;
            }
        }
        // emplace keeps the first spelling when a key is repeated; dumpAt compares values before
        // using it.
        m_scalars.emplace(place, m_text.substr(begin, m_next - begin));
    }

    std::string_view m_text;
    size_t m_next = 0;
    std::unordered_map<std::string, std::string_view> m_scalars;
};

// Writes value at the given indent, building place exactly as ScalarTexts::value does, or no
// lookup would match.
void dumpAt(const Json& value, const ScalarTexts& original, std::string& place, size_t indent,
            std::string& out) {
    const bool object = value.is_object();
    if (!object && !value.is_array()) {
        std::string text = value.dump();
        const std::string_view* was = original.find(place);
        // The old spelling is kept only if it still parses to an equal value: 1.50 stays 1.50
        // rather than becoming 1.5. This also covers array elements that moved and now meet
        // another element's old text.
        if (was && *was != text && Json::parse(*was, nullptr, false) == value) {
            text = std::string(*was);
        }
        out += text;
        return;
    }
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? "{\n" : "[\n";
    size_t index = 0;
    for (auto item = value.begin(); item != value.end(); ++item, ++index) {
        if (index) {
            out += ",\n";
        }
        out.append(indent + 2, ' ');
        // key() is asked only of objects, since it throws on an array's iterator.
        const std::string step = object ? item.key() : std::to_string(index);
        if (object) {
            out += Json(item.key()).dump() + ": ";
        }
        const size_t size = place.size();
        place += std::to_string(step.size()) + ":" + step;
        dumpAt(*item, original, place, indent + 2, out);
        place.resize(size);
    }
    out += "\n";
    out.append(indent, ' ');
    out += object ? "}" : "]";
}

} // namespace

// Only scalars keep their spelling; layout is rewritten with two spaces a level, and keys are
// escaped afresh.
std::string dumpKeepingText(const Json& value, std::string_view original) {
    const ScalarTexts texts(original);
    std::string place;
    std::string out;
    dumpAt(value, texts, place, 0, out);
    return out;
}

// reason is set only on failure, which the caller sees as a discarded value. Nesting is checked
// first, so too deep a document is never built.
Json parseDocument(const std::string& text, std::string& reason) {
    if (nestsDeeperThan(text, kMaximumNesting)) {
        reason = "nests deeper than " + std::to_string(kMaximumNesting) + " levels";
        return Json(Json::value_t::discarded);
    }
    // The false turns off exceptions, so bad input, empty text included, comes back discarded.
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        reason = "is not valid JSON";
    }
    return document;
}

} // namespace vrk
