// SAVE, OPEN and CLOSE: databases on disk as replay logs of statements
// (engine/ReplayLog.h holds the rules of the files themselves, and the
// session their replay).
#include <string>

#include "common/Console.h"
#include "engine/ReplayLog.h"
#include "parser/Parser.h"
#include "parser/Report.h"
#include "parser/Session.h"
#include "parser/Statements.h"

namespace {

// The statements take one name; more tokens before the ";" get a warning, and
// the statement goes on with the first.
void warnExtraTokens(const TokenCursor& cursor, std::size_t allowed) {
    if (cursor.remaining() > allowed) report(Status::syntaxError);
}

// The file's status: its reason stays with it, for a caller that explains it.
Status readSave(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 2);
    return engine.save(cursor.take());
}

// Replays the lines one by one; a line that ends the run ends the replay and
// the OPEN with it, and its Flow goes on outwards.
Status readOpen(TokenCursor& cursor, Session& session) {
    warnExtraTokens(cursor, 2);
    Session::Replay replayed = session.replay(dbfile::fileName(cursor.peek()));
    if (replayed.flow != Flow::carryOn) throw StatementAbort{nullptr, replayed.flow};
    if (replayed.status.reason() == dbfile::nestedTooDeep()) {
        // The message, then the hint that says which limit refused the file.
        report(replayed.status);
        console::hint("OPEN " + replayed.status.subject() + " is refused: " + replayed.status.reason().message());
        return Status::ok;
    }
    return std::move(replayed.status);
}

void readClose(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 3);
    engine.deleteRelation(cursor.take());
}

}  // namespace

StatementEnd runSave(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readSave(at, session.engine()); });
}

StatementEnd runOpen(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readOpen(at, session); });
}

StatementEnd runClose(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { readClose(at, session.engine()); });
}
