// The expression evaluator: the tokens of an expression are read into an
// operator tree (ExpressionParser.cpp), the tree is rewritten
// (ExpressionRewrite.cpp) and run (ExpressionRunner.cpp). Also what the
// evaluation keeps between statements (in a Session's ExpressionContext): the
// renames of stored relations that a stopped statement takes back.
#include "parser/ExpressionTree.h"

void StoredRenames::undo() {
    std::vector<StoredRename>& renames = context.storedRenames;
    while (renames.size() > mark) {
        StoredRename& rename = renames.back();
        auto& attributes = rename.relation->getAttributes();
        for (std::size_t i = 0; i < attributes.size() && i < rename.names.size(); ++i)
            attributes[i].setName(std::move(rename.names[i]));
        renames.pop_back();
    }
}

void StoredRenames::record(ExpressionContext& context, Relation& relation) {
    if (context.openScopes > 0) context.storedRenames.push_back({&relation, relation.getAttributeNames()});
}

Value evaluateExpression(TokenCursor& cursor, DBEngine& engine, ExpressionContext& context) {
    ExpressionTree tree = parseExpression(cursor, engine, context.maxNesting);
    fuseSelectOverProduct(tree);
    bool endedExpression = false;
    Value value = runExpression(tree, context, endedExpression);
    // What follows a reading that gave up is not read.
    if (endedExpression) cursor.skipToEnd();
    stopIfInterrupted();  // a loop of the evaluation may have stopped early
    return value;
}

Value evaluateExpression(TokenCursor& cursor, DBEngine& engine) {
    ExpressionContext standalone;
    return evaluateExpression(cursor, engine, standalone);
}
