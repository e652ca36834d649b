#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The few JSON pieces the page's views need. Texts are written as their bytes
// with only the quote, the backslash and the control characters escaped; the
// page decodes them as UTF-8.
namespace json {

inline void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

inline void appendNumber(std::string& out, std::size_t value) { out += std::to_string(value); }

}  // namespace json
