#pragma once

// Parser-internal: the one way the dispatcher, the statement handlers and the
// evaluators walk a token list.
//
// Lifetime: a cursor holds a pointer to the list it walks and hands out
// references to its tokens. The list must outlive the cursor and every token
// reference taken from it, and must not change while the cursor walks it.
//
// Reading past the end throws StatementAbort, which the statement boundary
// (readStatement) or the expression evaluator catches, so no code reads beyond
// the last token.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Console.h"
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "parser/Flow.h"
#include "parser/Parser.h"
#include "parser/Report.h"

// Ends the reading of a statement early. `message`, when set, is printed with a
// line end where it is caught; `flow` is what the statement then leaves the
// console loop to do. Only the statement boundary turns it into a Flow.
struct StatementAbort {
    const char* message;
    Flow flow = Flow::carryOn;
};

// A safe point of the shell: when an interrupt was requested, the statement
// stops here ("Interrupted.") and leaves Flow::interrupted. The core's loops
// stop early on the same request; the shell calls this before it uses or
// stores what they built.
inline void stopIfInterrupted() {
    if (interruption::requested()) throw StatementAbort{msg::interrupted, Flow::interrupted};
}

class TokenCursor {
public:
    explicit TokenCursor(const TokenList& tokens, std::size_t position = 0) : list(&tokens), next(position) {}

    bool atEnd() const { return next >= list->size(); }
    std::size_t remaining() const { return atEnd() ? 0 : list->size() - next; }

    // The next token; throws StatementAbort (unexpected end) when there is none.
    const std::string& peek() const { return tokenAhead(0); }
    // Whether the token `ahead` places on is exactly the text; false past the end,
    // for tests where the end of the list is an answer too. (Inline, as the few
    // below: every statement and every replayed line walks its tokens through them.)
    bool peekIs(std::string_view text, std::size_t ahead = 0) const {
        return next + ahead < list->size() && (*list)[next + ahead] == text;
    }
    // The same test where the statement needs that token: throws StatementAbort
    // (unexpected end) when the list ends before it.
    bool nextIs(std::string_view text, std::size_t ahead = 0) const { return tokenAhead(ahead) == text; }
    // Consumes and returns the next token; throws at the end.
    const std::string& take() {
        const std::string& token = peek();
        ++next;
        return token;
    }
    // Consumes the next token when it is exactly the text.
    bool takeIf(std::string_view text) {
        if (!peekIs(text)) return false;
        ++next;
        return true;
    }
    // Consumes everything up to the first token that is exactly `end`, returning
    // the consumed tokens, and then consumes `end` too; throws when there is none.
    TokenList takeUntil(std::string_view end);
    void skipToEnd() { next = list->size(); }

    // The tokens not consumed yet.
    TokenList rest() const;

private:
    // The token `ahead` places on; throws at the end.
    const std::string& tokenAhead(std::size_t ahead) const {
        if (next + ahead >= list->size()) throwUnexpectedEnd();
        return (*list)[next + ahead];
    }
    [[noreturn]] static void throwUnexpectedEnd();

    const TokenList* list;
    std::size_t next;
};

// What a statement leaves: the tokens it did not consume and the Flow.
struct StatementEnd {
    TokenList rest;
    Flow flow = Flow::carryOn;
};

// Runs a statement reader over the tokens: the statement boundary. A reader
// that returns a Status has its message printed here; one that aborts has its
// message printed (the unexpected end, for one that runs out of tokens) and
// its Flow returned.
template <typename Reader>
StatementEnd readStatement(TokenCursor cursor, Reader read) {
    Flow flow = Flow::carryOn;
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Reader&, TokenCursor&>, Status>) {
            report(read(cursor));
        } else {
            read(cursor);
        }
    } catch (const StatementAbort& abort) {
        if (abort.message) console::endLine(abort.message);
        cursor.skipToEnd();
        flow = abort.flow;
    }
    return StatementEnd{cursor.rest(), flow};
}
