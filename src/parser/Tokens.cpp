// Tokenizer, token cursor and line dispatch.
#include <array>
#include <cstdint>
#include <utility>

#include "common/Console.h"
#include "common/Messages.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"

namespace {

// White space of the classic locale: the only token separators. A table, since
// every byte of every line passes through here.
constexpr std::array<bool, 256> blankBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = true;
    return table;
}();

// The cast keeps bytes from 0x80 up inside the table; where char is signed they would give a
// negative index.
bool isBlank(char c) { return blankBytes[static_cast<unsigned char>(c)]; }

}  // namespace

TokenList tokenize(const std::string& line) {
    TokenList tokens;
    tokens.reserve(16);  // a typical statement fits without growing the list
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    while (true) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end) break;
        const char* const start = p;
        while (p != end && !isBlank(*p))
            ++p;
        // p now stands on a blank or at the end, where the next round resumes. The text "a b;"
        // gives the tokens a and b;, so a semicolon needs white space before it to become a token
        // of its own.
        tokens.emplace_back(start, p);
    }
    return tokens;
}

void displayTokenList(const TokenList& tokens) {
    console::endLine("TokenList: ");
    for (const std::string& token : tokens)
        console::endLine(token);
}

const std::string& TokenCursor::peek() const {
    if (atEnd()) throw StatementAbort{msg::unexpectedEnd};
    return (*tokens_)[position_];
}

bool TokenCursor::peekIs(std::string_view text, std::size_t ahead) const {
    return position_ + ahead < tokens_->size() && (*tokens_)[position_ + ahead] == text;
}

// peek() throws before the position moves, so a failed take consumes nothing. The reference points
// into the list, not the cursor, and outlasts the advance.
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
    // When `end` never comes, peek() throws at the end of the list and the tokens gathered so far
    // are dropped.
    while (peek() != end)
        taken.push_back(take());
    take();
    return taken;
}

TokenList TokenCursor::rest() const {
    if (atEnd()) return {};
    return TokenList(tokens_->begin() + static_cast<std::ptrdiff_t>(position_), tokens_->end());
}

bool isQuoted(std::string_view token) { return !token.empty() && token.front() == '"'; }

// The token must not be empty, since substr(1) throws on one. The first character goes whatever it
// is, and the text is cut at the last quote left: "ab"c" gives ab"c, and "ab without a closing
// quote gives ab.
std::string_view unquote(std::string_view token) {
    std::string_view text = token.substr(1);
    const std::size_t last = text.rfind('"');
    return last == std::string_view::npos ? text : text.substr(0, last);
}

void parse(const std::string& line, DBEngine& engine) {
    // Comes before any check, so a line that par_line rejects is handed over too.
    engine.storeCommands(line);
    par_line(tokenize(line), engine);
}

namespace {

using Handler = TokenList (*)(TokenList, DBEngine&);

struct Command {
    std::string_view keyword;
    Handler handler;
};

const std::array<Command, 9> commands{{
    {"INSERT", insertCMD},
    {"CREATE", createCMD},
    {"DELETE", deleteCMD},
    {"UPDATE", updateCMD},
    {"SHOW", showCMD},
    {"EXIT", exitCMD},
    {"OPEN", openCMD},
    {"SAVE", saveCMD},
    {"CLOSE", closeCMD},
}};

}  // namespace

void par_line(TokenList tokens, DBEngine& engine) {
    if (tokens.empty() || tokens.back() != ";") {
        console::endLine(msg::missingSemicolon);
        return;
    }
    // Keywords are tried before the query form, so a line starting with SHOW goes to showCMD even
    // when its second token is <-.
    for (const Command& command : commands) {
        if (tokens.front() != command.keyword) continue;
        console::out() << msg::commandHeader;
        console::endLine(command.keyword);
        // A handler gets the tokens after its keyword, the closing semicolon included; a query
        // below keeps its first token.
        tokens.erase(tokens.begin());
        command.handler(std::move(tokens), engine);
        return;
    }
    if (tokens.size() > 1 && tokens[1] == "<-") {
        console::endLine(msg::queryHeader);
        query(std::move(tokens), engine);
        return;
    }
    // A lone semicolon passes the first check and ends here as well.
    console::endLine(msg::notACommand);
    console::stop(1);
}

TokenList exitCMD(TokenList, DBEngine&) { console::stop(0); }
