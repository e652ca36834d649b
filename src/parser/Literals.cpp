/*
 * Recognises a quoted token by its first character alone and strips its quotes without copying the
 * text.
 */
#include "parser/Literals.h"

bool isQuoted(std::string_view token) { return !token.empty() && token.front() == '"'; }

std::string_view unquote(std::string_view token) {
    // An empty token makes substr throw std::out_of_range, so callers check isQuoted first or know
    // the token has text.
    std::string_view text = token.substr(1);
    const std::size_t last = text.rfind('"');
    return last == std::string_view::npos ? text : text.substr(0, last);
}
