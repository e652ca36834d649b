#include "parser/TokenCursor.h"

#include "common/Messages.h"

const std::string& TokenCursor::tokenAhead(std::size_t ahead) const {
    if (next + ahead >= list->size()) throw StatementAbort{msg::unexpectedEnd};
    return (*list)[next + ahead];
}

const std::string& TokenCursor::peek() const { return tokenAhead(0); }

bool TokenCursor::peekIs(std::string_view text, std::size_t ahead) const {
    return next + ahead < list->size() && (*list)[next + ahead] == text;
}

bool TokenCursor::nextIs(std::string_view text, std::size_t ahead) const { return tokenAhead(ahead) == text; }

const std::string& TokenCursor::take() {
    const std::string& token = peek();
    ++next;
    return token;
}

bool TokenCursor::takeIf(std::string_view text) {
    if (!peekIs(text)) return false;
    ++next;
    return true;
}

TokenList TokenCursor::takeUntil(std::string_view end) {
    TokenList taken;
    while (peek() != end)
        taken.push_back(take());
    take();
    return taken;
}

TokenList TokenCursor::rest() const {
    if (atEnd()) return {};
    return TokenList(list->begin() + static_cast<std::ptrdiff_t>(next), list->end());
}
