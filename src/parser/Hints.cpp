/*
 * Gathers explanations of likely mistakes in a statement and prints them together as "hint: "
 * lines on std::cerr. The note functions examine tokens, attributes, relations or a status, and
 * pass a finished sentence to note(), which keeps it in a list until give() prints and empties
 * that list. Nothing is gathered while the display's hints setting is off. Some functions hold
 * back when another hint covers the same mistake: noteNoRelation records the missing name, and
 * noteIgnoredTokens stays silent while one is recorded.
 */
#include "parser/Hints.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <vector>

#include "common/Console.h"

namespace hints {

namespace {

// Hints waiting for give(), in the order first noted and without duplicates.
std::vector<std::string> noted;
std::string lastMissing;  // the last operand of the statement that named no relation

// Compared with the upper-cased first token in noteNotACommand. The size is written out, so a
// tenth keyword does not compile until it is raised.
constexpr std::array<std::string_view, 9> keywords = {"INSERT", "CREATE", "DELETE", "UPDATE", "SHOW",
                                                      "EXIT",   "OPEN",   "SAVE",   "CLOSE"};

std::string upper(std::string_view text) {
    std::string result(text);
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// A type with its length, such as VARCHAR(8): its parentheses belong to it.
bool isSizedType(std::string_view token) {
    const std::size_t open = token.find('(');
    if (open == 0 || open == std::string_view::npos || !token.ends_with(')')) return false;
    // For VARCHAR(8), open is 7 and the size 10, so one character from position 8 is taken: "8".
    // The ")" checked above keeps the length from going below zero; VARCHAR() leaves no digits and
    // is refused.
    const std::string_view digits = token.substr(open + 1, token.size() - open - 2);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The token with blanks around its parentheses and commas outside quotes.
std::string spacedOut(std::string_view token) {
    std::string spaced;
    bool inQuote = false;
    for (const char c : token) {
        // Flips at each quote and otherwise keeps its value.
        inQuote = inQuote != (c == '"');
        if (!inQuote && (c == '(' || c == ')' || c == ',')) {
            // Adds a blank only where none stands yet, so neighbouring marks do not get two:
            // "a(b,c)" becomes "a ( b , c )" once the loop below drops the last blank.
            if (!spaced.empty() && spaced.back() != ' ') spaced += ' ';
            spaced += c;
            spaced += ' ';
        } else {
            spaced += c;
        }
    }
    while (spaced.ends_with(' '))
        spaced.pop_back();
    return spaced;
}

// A parenthesis alone is correct, and a token that begins with a quote may hold one as part of its
// value. The comma is dropped only for the type test, so "VARCHAR(8)," passes while "(a" is
// reported.
bool gluedParenthesis(std::string_view token) {
    const std::string_view withoutComma = token.ends_with(',') ? token.substr(0, token.size() - 1) : token;
    if (token.size() < 2 || token.front() == '"' || isSizedType(withoutComma)) return false;
    return token.find_first_of("()") != std::string_view::npos;
}

// A quoted value's first part: it opens a quote that it does not close.
bool opensQuote(std::string_view token) {
    // A comma after the value is not part of it. Dropping it can leave nothing, hence the size
    // test before front().
    if (token.ends_with(',')) token.remove_suffix(1);
    return token.size() >= 1 && token.front() == '"' && (token.size() == 1 || token.back() != '"');
}

// Counterpart of opensQuote, for the last part of a split value: York" matches, while "York" and a
// lone quote do not, as they begin with one.
bool closesQuote(std::string_view token) {
    if (token.ends_with(',')) token.remove_suffix(1);
    return token.size() >= 1 && token.back() == '"' && token.front() != '"';
}

}  // namespace

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool shown() { return console::display().hints; }

// Duplicates are found by comparing the whole text, so a mistake met repeatedly before give() is
// explained once.
void note(std::string text) {
    if (!shown() || std::find(noted.begin(), noted.end(), text) != noted.end()) return;
    noted.push_back(std::move(text));
}

void give() {
    if (noted.empty()) return;
    // The hints go to a different stream, so console output still buffered has to go out first to
    // appear before them.
    console::flush();
    for (const std::string& text : noted)
        std::cerr << "hint: " << text << '\n';
    std::cerr.flush();
    noted.clear();
    lastMissing.clear();
}

void noteMissingSemicolon(const TokenList& tokens) {
    if (!shown() || tokens.empty()) return;  // a blank line is no mistake worth a hint
    const std::string& last = tokens.back();
    // The size test keeps a lone ";" out of this branch. For "T;" the hint suggests "T ;".
    if (last.size() > 1 && last.ends_with(';')) {
        note("the \";\" is glued to " + inQuotes(last) + ": a statement ends with a \";\" of its own, as in " +
             inQuotes(last.substr(0, last.size() - 1) + " ;"));
    } else {
        note("a statement ends with a \";\" of its own, after a blank: \"" + last + " ;\"");
    }
}

// Notes at most one hint of each kind, for the first place found; the two searches are
// independent.
void noteTokenMistakes(const TokenList& tokens) {
    if (!shown()) return;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (gluedParenthesis(tokens[i])) {
            note(inQuotes(tokens[i]) + " is one token: every parenthesis and comma stands apart, between blanks: " +
                 inQuotes(spacedOut(tokens[i])));
            break;
        }
    }
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (opensQuote(tokens[i]) && closesQuote(tokens[i + 1])) {
            // The opening and closing quotes come from the tokens themselves: "New and York" are
            // joined to "New_York".
            note(tokens[i] + " " + tokens[i + 1] + " is two tokens, " + tokens[i] + " and " + tokens[i + 1] +
                 ": a quoted value cannot hold a blank; write it without one, as in " + tokens[i] + "_" +
                 tokens[i + 1]);
            break;
        }
    }
}

// The first matching explanation wins, from the most specific to the general one. It is meant for
// tokens that were not recognised as a statement, since a keyword already in upper case would
// match the first test too.
void noteNotACommand(const TokenList& tokens) {
    if (!shown() || tokens.empty()) return;
    const std::string first = upper(tokens.front());
    if (std::find(keywords.begin(), keywords.end(), first) != keywords.end()) {
        note("statement keywords are upper case: write " + inQuotes(first) + " for " + inQuotes(tokens.front()));
        return;
    }
    for (const std::string& token : tokens) {
        // Finds an arrow glued to a name, such as "R<-S"; a token that is exactly "<-" is correct.
        if (token != "<-" && token.find("<-") != std::string::npos) {
            note(inQuotes(token) + " holds \"<-\": a query is \"name <- expression ;\", with \"<-\" between blanks");
            return;
        }
    }
    if (tokens.size() == 1) {
        note("a \";\" alone is no statement");
        return;
    }
    note(
        "a statement begins with an upper-case keyword (CREATE, INSERT, SHOW, ...) or is a query, "
        "\"name <- expression ;\"");
}

void noteIntegerValue(std::string_view value, std::string_view attribute) {
    // A quote in it is a quoted value split by a blank, which has its own hint.
    if (!shown() || value.find('"') != std::string_view::npos) return;
    std::string_view digits = value;
    // Only one sign is dropped: "-12" passes, while "-" and "+-3" get the hint.
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    note(inQuotes(value) + " is not a whole number, and goes into the INTEGER attribute " + std::string(attribute) +
         " as it is written: \"<\", \">\" and sorting read only its leading digits");
}

void noteNoAttribute(std::string_view name, const Relation& relation) {
    if (!shown()) return;
    std::string text = inQuotes(name) + " is no attribute of " + relation.getTableName() + ", whose attributes are";
    const auto& attributes = relation.getAttributes();
    if (attributes.empty()) text += " none";
    for (std::size_t i = 0; i < attributes.size(); ++i)
        text += (i == 0 ? " " : ", ") + attributes[i].getName();
    note(std::move(text));
}

void noteOrderingOnText(const Attribute& left, const Attribute* right) {
    if (!shown()) return;
    // Picks the attribute to name: the left one when it is not INTEGER or stands alone (right is
    // null), else the right one. With an INTEGER left and a VARCHAR(8) right, the hint names the
    // right.
    const Attribute& text = left.getType() != "INTEGER" || right == nullptr ? left : *right;
    note(text.getName() + " is " + text.typeText() +
         ": \"<\", \"<=\", \">\" and \">=\" compare only INTEGER attributes; " + "\"==\" and \"!=\" compare text");
}

void noteIgnoredTokens(const TokenCursor& cursor) {
    // One remaining token is the closing ";", which is not ignored input.
    if (!shown() || cursor.remaining() <= 1) return;
    // An expression with an operand that is no relation stopped there; what
    // it left has that hint already.
    if (!lastMissing.empty()) return;
    const TokenList rest = cursor.rest();
    // A ")" that closes no parenthesis is not read.
    std::size_t first = 0;
    while (first < rest.size() && rest[first] == ")")
        ++first;
    // Nothing but the last token is left once the parentheses are skipped, as with ") ;", where
    // first is 1 and the size 2.
    if (first + 1 >= rest.size()) return;
    std::string ignored;
    // Quotes at most six tokens and leaves out the last, the ";".
    for (std::size_t i = first; i + 1 < rest.size() && i < first + 6; ++i)
        ignored += (i == first ? "" : " ") + rest[i];
    // Six quoted tokens and the ";" make seven, so the dots appear from eight on, when at least
    // one token was left out.
    if (rest.size() > first + 7) ignored += " ...";
    note("the tokens " + inQuotes(ignored) + " after the complete expression are ignored: an expression ends " +
         "where no operator follows a term, as in \"R + S - T\"");
}

namespace {
// Gives "R ( a, b )", or "R ( )" for a relation without attributes.
std::string header(const Relation& relation) {
    std::string text = relation.getTableName() + " (";
    for (std::size_t i = 0; i < relation.getAttributes().size(); ++i)
        text += (i == 0 ? " " : ", ") + relation.getAttributes()[i].getName();
    return text + " )";
}
}  // namespace

void noteIncompatible(const Relation& left, const Relation& right) {
    if (!shown()) return;
    note("the operands need the same attribute names in the same order: " + header(left) + " and " + header(right) +
         "; rename or project one of them");
}

// Needs no shown() test of its own, as note() makes it; elsewhere the early test saves building
// the text.
void noteRenameInPlace(std::string_view relation) {
    note("rename applied directly to the stored relation " + std::string(relation) +
         " renames its attributes for good; \"rename ( ... ) ( " + std::string(relation) + " )\" renames a copy");
}

void noteAbout(const Status& status) {
    if (!shown() || status.subject().empty()) return;
    // Only these codes have a subject explained here as an attribute name; other codes add no
    // hint.
    switch (status.code()) {
        case Status::sortKeyNotFound:
        case Status::groupAttributeNotFound:
        case Status::updateNoAttribute:
            note(inQuotes(status.subject()) + " names no attribute of the relation; attribute names are compared " +
                 "exactly, upper and lower case included");
            return;
        default:
            return;
    }
}

void noteNoRelation(std::string_view name, const DBEngine& engine) {
    if (!shown()) return;
    // Recorded before the return below, so that noteIgnoredTokens also stays silent about a name
    // that gets no hint here.
    lastMissing = name;
    // A name with a parenthesis glued to it gets the hint about that instead.
    if (name == ";" || name == ")" || gluedParenthesis(name)) return;
    std::string text = inQuotes(name) + " names no relation, and the expression yields an empty TEMP";
    const std::vector<Relation>& relations = engine.catalogue();
    if (relations.empty()) {
        text += "; there are no relations yet";
    } else {
        text += "; the relations are";
        // Lists at most eight names; with nine relations the ninth is replaced by ", ...".
        const std::size_t listed = std::min<std::size_t>(relations.size(), 8);
        for (std::size_t i = 0; i < listed; ++i)
            text += (i == 0 ? " " : ", ") + relations[i].getTableName();
        if (relations.size() > listed) text += ", ...";
    }
    note(std::move(text));
}

}  // namespace hints
