// SAVE, OPEN and CLOSE: databases on disk as replay logs of statements
// (engine/DatabaseFiles.h holds the rules of the files themselves).
#include <string>

#include "common/Console.h"
#include "common/Messages.h"
#include "engine/DatabaseFiles.h"
#include "parser/Parser.h"
#include "parser/Statements.h"

namespace {

// Keeps the file on the engine's replay chain while its lines are replayed.
class ReplayScope {
public:
    ReplayScope(dbfile::ReplayChain& chain, std::filesystem::path file) : chain(chain) { chain.push(std::move(file)); }
    ~ReplayScope() { chain.pop(); }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    dbfile::ReplayChain& chain;
};

// The statements take one name; more tokens before the ";" get a warning, and
// the statement goes on with the first.
void warnExtraTokens(const TokenCursor& cursor, std::size_t allowed) {
    if (cursor.remaining() > allowed) console::endLine(msg::syntaxError);
}

void readSave(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 2);
    const std::string& name = cursor.take();
    if (!engine.save(name)) {
        console::out() << msg::saveFailedBefore << dbfile::fileName(name);
        console::endLine(msg::fileFailedAfter);
    }
}

// Replays the lines one by one; a line that ends the run ends the replay and
// the OPEN with it, and its Flow goes on outwards.
void readOpen(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 2);
    const std::string fileName = dbfile::fileName(cursor.peek());
    dbfile::OpenedFile opened = dbfile::openForReplay(fileName, engine.replays());
    if (opened.failure == dbfile::OpenedFile::Failure::unreadable) {
        console::out() << msg::openFailedBefore << fileName;
        console::endLine(msg::fileFailedAfter);
        return;
    }
    if (opened.failure == dbfile::OpenedFile::Failure::alreadyReplaying) {
        console::out() << msg::openCycleBefore << fileName;
        console::endLine(msg::openCycleAfter);
        return;
    }
    const ReplayScope scope(engine.replays(), opened.resolved);
    std::string line;
    while (std::getline(opened.lines, line)) {
        const Flow flow = executeLine(line, engine);
        if (flow != Flow::carryOn) throw StatementAbort{nullptr, flow};
    }
}

void readClose(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 3);
    engine.deleteRelation(cursor.take());
}

}  // namespace

StatementEnd runSave(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readSave(at, engine); });
}

StatementEnd runOpen(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readOpen(at, engine); });
}

StatementEnd runClose(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readClose(at, engine); });
}
