#include "parser/Literals.h"

std::optional<std::int32_t> readInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (i == digits) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool isQuoted(std::string_view token) { return !token.empty() && token.front() == '"'; }

std::string_view unquote(std::string_view token) {
    std::string_view text = token.substr(1);
    const std::size_t last = text.rfind('"');
    return last == std::string_view::npos ? text : text.substr(0, last);
}
