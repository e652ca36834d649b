#pragma once

// The named interface: the statement language's free functions under their own
// names and with their own contracts, thin wrappers over the shell and the
// core (parser/NamedInterface.cpp). They print what their failures print, and
// a call that ends the run ends the process there. The console itself runs the
// silent core operations and the Flow-returning shell functions they wrap.
//
// The named methods of Relation, Attribute and DBEngine (display, insertTuple,
// getTableFromName, setUnion, ...) are declared in their classes and defined
// in the same file, in the shell: the core never calls them, and links without
// them.

#include <string>

#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "storage/Relation.h"

// What the expression evaluator returns: the tokens it did not consume and the
// value of the expression.
struct ExpressionResult {
    TokenList tokens;
    Relation relation;
};

// The console's steps for one line: logs, splits and runs it (parse), or runs
// a token list (par_line).
void parse(const std::string& line, DBEngine& engine);
void par_line(TokenList tokens, DBEngine& engine);
// Evaluates the relational-algebra expression at the front of the tokens.
ExpressionResult expression(TokenList tokens, DBEngine& engine);
// The rows of the relation that satisfy the condition tokens (the tokens between
// the parentheses of select or WHERE), as a new relation; the input is only read.
Relation condition(TokenList tokens, const Relation& relation, DBEngine& engine);
// Selection by equality (engine/Condition.h): prints the attribute message for
// a name the relation lacks.
Relation equality(const std::string& attributeName, const std::string& value, const Relation& relation);
// Statement handlers: each takes the tokens after its keyword (";" included) and
// returns the tokens it did not consume. `query` takes the whole statement.
TokenList insertCMD(TokenList tokens, DBEngine& engine);
TokenList createCMD(TokenList tokens, DBEngine& engine);
TokenList deleteCMD(TokenList tokens, DBEngine& engine);
TokenList updateCMD(TokenList tokens, DBEngine& engine);
TokenList showCMD(TokenList tokens, DBEngine& engine);
[[noreturn]] TokenList exitCMD(TokenList tokens, DBEngine& engine);
TokenList openCMD(TokenList tokens, DBEngine& engine);
TokenList saveCMD(TokenList tokens, DBEngine& engine);
TokenList closeCMD(TokenList tokens, DBEngine& engine);
TokenList query(TokenList tokens, DBEngine& engine);
// A debugging aid that no statement calls: "TokenList: ", then each token on a
// line of its own.
void displayTokenList(const TokenList& tokens);
