/*
 * Copies runs of tokens out of a cursor's list and raises the abort for reading past its end.
 */
#include "parser/TokenCursor.h"

#include "common/Messages.h"

void TokenCursor::throwUnexpectedEnd() { throw StatementAbort{msg::unexpectedEnd}; }

TokenList TokenCursor::takeUntil(std::string_view end) {
    TokenList taken;
    while (peek() != end)
        taken.push_back(take());
    take();
    return taken;
}

TokenList TokenCursor::rest() const {
    // Also keeps a start position beyond the list from forming an invalid iterator.
    if (atEnd()) return {};
    return TokenList(list->begin() + static_cast<std::ptrdiff_t>(next), list->end());
}
