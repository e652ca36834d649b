#pragma once

// Parser-internal: the statement runners. Each reads its statement from the
// cursor (placed after the keyword; a query's at its target name), runs it,
// and returns the tokens it did not consume and the Flow it leaves.

#include "engine/DBEngine.h"
#include "parser/TokenCursor.h"

using StatementRunner = StatementEnd (*)(TokenCursor cursor, DBEngine& engine);

StatementEnd runCreate(TokenCursor cursor, DBEngine& engine);
StatementEnd runInsert(TokenCursor cursor, DBEngine& engine);
StatementEnd runUpdate(TokenCursor cursor, DBEngine& engine);
StatementEnd runDelete(TokenCursor cursor, DBEngine& engine);
StatementEnd runShow(TokenCursor cursor, DBEngine& engine);
StatementEnd runQuery(TokenCursor cursor, DBEngine& engine);
StatementEnd runOpen(TokenCursor cursor, DBEngine& engine);
StatementEnd runSave(TokenCursor cursor, DBEngine& engine);
StatementEnd runClose(TokenCursor cursor, DBEngine& engine);
