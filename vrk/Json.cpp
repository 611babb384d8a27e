// Reading the library's JSON documents with a bound on their nesting.

#include "Json.h"

namespace vrk {

namespace {

// Whether arrays and objects nest deeper than limit; brackets inside texts do not count.
bool nestsDeeperThan(const std::string& text, size_t limit) {
    size_t depth = 0;
    bool inText = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseDocument(const std::string& text, std::string& reason) {
    if (nestsDeeperThan(text, kMaximumNesting)) {
        reason = "nests deeper than " + std::to_string(kMaximumNesting) + " levels";
        return Json(Json::value_t::discarded);
    }
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        reason = "is not valid JSON";
    }
    return document;
}

} // namespace vrk
