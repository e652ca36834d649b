#pragma once

// Hints: after a statement whose mistake the specified messages do not
// explain (or that gives none), a line on standard error that names the token
// and says how to fix it. Standard output keeps its bytes: hints go to
// standard error only, and only when the console shows them (--hints, the
// default at a terminal; console::Display).
//
// The code that sees a mistake notes its hint; the dispatcher gives the noted
// hints once the statement is done, after everything it wrote.

#include <string>
#include <string_view>

#include "common/Status.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"
#include "storage/Relation.h"

namespace hints {

// Whether hints are shown: noting one costs nothing otherwise.
bool shown();
// Keeps the hint for the end of the statement (once: the same hint noted again
// is kept once).
void note(std::string text);
// Writes the noted hints to standard error, after flushing what the console
// wrote, and forgets them.
void give();

// A statement whose last token is not ";": a ";" glued to it, or none.
void noteMissingSemicolon(const TokenList& tokens);
// What the tokens of a statement show whatever it did: a parenthesis glued to
// a token, a quoted value split by a blank.
void noteTokenMistakes(const TokenList& tokens);
// Why a statement is neither a command nor a query: a keyword in another case,
// or a "<-" glued to its neighbours.
void noteNotACommand(const TokenList& tokens);
// A value for an INTEGER attribute that is not a whole number.
void noteIntegerValue(std::string_view value, std::string_view attribute);
// A text in double quotes, as hints show tokens.
std::string inQuotes(std::string_view text);
// A name that stands where an attribute does but names none of the relation's.
void noteNoAttribute(std::string_view name, const Relation& relation);
// An ordering comparison ("<", ">=", ...) on an attribute that is not INTEGER.
void noteOrderingOnText(const Attribute& left, const Attribute* right);
// Tokens left between a complete expression and the final ";", which the
// statement ignores. REQUIRES: the cursor stands after the expression.
void noteIgnoredTokens(const TokenCursor& cursor);
// The operands of a union or difference whose attribute names differ.
void noteIncompatible(const Relation& left, const Relation& right);
// rename applied directly to a stored relation, which renames it in place.
void noteRenameInPlace(std::string_view relation);
// What a failure's message leaves out: the attribute a sort key, a grouping
// or an UPDATE names that the relation lacks.
void noteAbout(const Status& status);
// A name that stands where an operand does but names no relation.
void noteNoRelation(std::string_view name, const DBEngine& engine);

}  // namespace hints
