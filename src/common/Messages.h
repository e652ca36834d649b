/*
 * Holds the console's fixed texts as compile-time constants, which need no construction at
 * start-up and, being inline, may be included by many source files without a second definition.
 * Many share their name with a code in Status::Code: the status carries the code and its context,
 * while the wording stays here. Some texts are sentences without a line feed, some bring their own
 * line feeds, and some are pieces that a value is put after or between. Spaces and line feeds at
 * either end are therefore part of the output.
 */
#pragma once

// Every text the system prints, in one place. Users and scripts read these, so
// each is written exactly once. Texts that end their line are written with
// endLine() (Console.h), which adds the line feed.
namespace msg {

// Has no line feed, so what the user types stays on the prompt's line; the trailing space
// separates the two.
inline constexpr const char* prompt = "Enter DBMS Commands: ";

// Dispatch
inline constexpr const char* commandHeader = "\nPassing the following arguments to dbEngine: \nCommand: ";
inline constexpr const char* queryHeader = "Passing query to dbEngine.";
// Ends in a space, unlike its neighbours; trimming it would change the bytes that scripts compare.
inline constexpr const char* missingSemicolon = "ERROR! missing semicolon ";
inline constexpr const char* notACommand = "Not a valid command or query.";

// Statement syntax
inline constexpr const char* syntaxError = "Syntax error!";
// The number is all that tells this form from the other syntax errors in the output; Status has a
// code for each of the three.
inline constexpr const char* syntaxError1 = "Syntax error! 1";
inline constexpr const char* syntaxError2 = "Syntax error! 2";
inline constexpr const char* syntaxError3 = "Syntax error! 3";
inline constexpr const char* unexpectedEnd = "Syntax error! unexpected end of statement.";
// Ends in a colon and a space because the type that was refused, the subject of the status,
// follows.
inline constexpr const char* invalidAttributeType = "Syntax error! invalid attribute type: ";
inline constexpr const char* nestedTooDeeply = "Syntax error! expression nested too deeply.";

// Catalogue and storage
inline constexpr const char* relationNotFound = "FAILURE TO FIND: could not locate a Relation with this name.";
inline constexpr const char* attributeNotFound = "Failure to return: the requested attribute does not exist.";
inline constexpr const char* insertSizes = "Failure to insert: the sizes do not match.";
inline constexpr const char* insertAttributes = "Failure to insert: the attributes do not match.";
inline constexpr const char* deleteOutOfBounds = "Failure to delete: the requested index is out of bounds.";

// INSERT values
inline constexpr const char* insertedString = "Incorrect type matching. Tried to insert string.";
inline constexpr const char* insertedInteger = "Incorrect type matching. Tried to insert integer.";
// With a limit of 3 the pieces give "Only insert 3 values.": both carry the space next to the
// number, so the number is written bare.
inline constexpr const char* tooManyValuesBefore = "Too many values trying to be inserted. Only insert ";
inline constexpr const char* tooManyValuesAfter = " values.";
inline constexpr const char* expectedTypes = "The values should be: ";

// UPDATE
inline constexpr const char* updateNoAttribute = "Failure to update: the requested attribute does not exist.";
inline constexpr const char* updateWrongType = "Failure to update: the value does not match the attribute type.";

// Operators and expressions
inline constexpr const char* unionIncompatible =
    "Failure to union: the relations are not union-compatible.\nreturning the first relation.\n";
// Two lines in one constant, each with its own line feed, so a line feed added after it would show
// as an empty line.
inline constexpr const char* diffIncompatible =
    "Failure to diff: the relations are not union-compatible.\nreturning the first relation.\n";
// Ends its own line, whereas the projection and rename syntax texts that follow do not.
inline constexpr const char* renameCount = "FAILURE TO RENAME: number of attributes do not match.\n";
inline constexpr const char* projectionSyntax = "Projection syntax incorrect.";
inline constexpr const char* renameSyntax = "Rename syntax incorrect.";
inline constexpr const char* notAnInteger = "Attribute type is not an INTEGER.";
inline constexpr const char* intersectIncompatible =
    "Failure to intersect: the relations are not union-compatible.\nreturning the first relation.\n";
inline constexpr const char* divisorNameMissing =
    "Failure to divide: the divisor has an attribute that the dividend lacks.\nreturning the first relation.\n";
inline constexpr const char* sortSyntax = "Sort syntax incorrect.";
inline constexpr const char* sortNoAttribute = "Failure to sort: the requested attribute does not exist.";
inline constexpr const char* groupSyntax = "Group syntax incorrect.";
inline constexpr const char* groupNoAttribute = "Failure to group: the requested attribute does not exist.";
inline constexpr const char* groupNotInteger = "Failure to group: sum and avg need an INTEGER attribute.";
// The literal has static storage, so the text itself takes no allocation at a moment when memory
// has run out.
inline constexpr const char* notEnoughMemory = "Failure to evaluate: not enough memory for the result.";

// Console
inline constexpr const char* interrupted = "Interrupted.";

// Database files
inline constexpr const char* saveFailedBefore = "FAILURE TO SAVE: could not write the file ";
inline constexpr const char* openFailedBefore = "FAILURE TO OPEN: could not read the file ";
inline constexpr const char* fileFailedAfter = ".";
// With the file a.txt between the pieces the line reads "FAILURE TO OPEN: a.txt is already being
// opened."
inline constexpr const char* openCycleBefore = "FAILURE TO OPEN: ";
inline constexpr const char* openCycleAfter = " is already being opened.";

// Display
inline constexpr const char* relationRule = "--------------------------\n";
// Shorter than relationRule, and like it ends with its own line feed.
inline constexpr const char* attributeRule = "-------------\n";

}  // namespace msg
