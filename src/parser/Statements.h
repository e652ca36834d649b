#pragma once

// Parser-internal: the statement runners. Each reads its statement from the
// cursor (placed after the keyword; a query's at its target name), runs it,
// and returns the tokens it did not consume and the Flow it leaves.

#include "parser/Session.h"
#include "parser/TokenCursor.h"

using StatementRunner = StatementEnd (*)(TokenCursor cursor, Session& session);

StatementEnd runCreate(TokenCursor cursor, Session& session);
StatementEnd runInsert(TokenCursor cursor, Session& session);
StatementEnd runUpdate(TokenCursor cursor, Session& session);
StatementEnd runDelete(TokenCursor cursor, Session& session);
StatementEnd runShow(TokenCursor cursor, Session& session);
StatementEnd runQuery(TokenCursor cursor, Session& session);
StatementEnd runOpen(TokenCursor cursor, Session& session);
StatementEnd runSave(TokenCursor cursor, Session& session);
StatementEnd runClose(TokenCursor cursor, Session& session);
