#include "parser/TokenCursor.h"

#include "common/Messages.h"

const std::string& TokenCursor::peek() const {
    if (atEnd()) throw StatementAbort{msg::unexpectedEnd};
    return (*tokens_)[position_];
}

bool TokenCursor::peekIs(std::string_view text, std::size_t ahead) const {
    return position_ + ahead < tokens_->size() && (*tokens_)[position_ + ahead] == text;
}

const std::string& TokenCursor::take() {
    const std::string& token = peek();
    ++position_;
    return token;
}

bool TokenCursor::takeIf(std::string_view text) {
    if (!peekIs(text)) return false;
    ++position_;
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
    return TokenList(tokens_->begin() + static_cast<std::ptrdiff_t>(position_), tokens_->end());
}
