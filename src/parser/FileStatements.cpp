// SAVE, OPEN and CLOSE: databases on disk as replay logs of statements
// (engine/DatabaseFiles.h holds the rules of the files themselves).
#include <unistd.h>

#include <istream>
#include <string>

#include "common/Console.h"
#include "common/LineInput.h"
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

Flow refuseTooLarge() {
    console::endLine(msg::notEnoughMemory);
    return Flow::carryOn;
}

// A file that shrank while its lines were replayed: the part line at its end
// is not run. A person at a terminal is told; scripts see the replay end.
void cutShort(const std::string& fileName) {
    if (::isatty(STDERR_FILENO) == 1)
        console::hint(fileName + " was cut short while OPEN read it: the replay ended with its last whole line");
}

// Replays the lines one by one; a line that ends the run ends the replay and
// the OPEN with it, and its Flow goes on outwards.
void readOpen(TokenCursor& cursor, DBEngine& engine) {
    warnExtraTokens(cursor, 2);
    const std::string fileName = dbfile::fileName(cursor.peek());
    dbfile::OpenedFile opened = dbfile::openForReplay(fileName, engine.replays());
    if (opened.failure == dbfile::OpenedFile::Failure::unreadable ||
        opened.failure == dbfile::OpenedFile::Failure::tooDeep) {
        console::out() << msg::openFailedBefore << fileName;
        console::endLine(msg::fileFailedAfter);
        if (opened.failure == dbfile::OpenedFile::Failure::tooDeep) {
            console::hint("OPEN " + fileName + " is refused: replays nest at most " +
                          std::to_string(dbfile::maxReplayDepth) + " files deep");
        }
        return;
    }
    if (opened.failure == dbfile::OpenedFile::Failure::alreadyReplaying) {
        console::out() << msg::openCycleBefore << fileName;
        console::endLine(msg::openCycleAfter);
        return;
    }
    const ReplayScope scope(engine.replays(), opened.resolved);
    std::istream lines(opened.bytes.get());
    std::string line;
    while (true) {
        const lineinput::Line read = lineinput::readLine(lines, line);
        if (read.read == lineinput::Read::end) break;
        if (!read.lineFeed && opened.bytes->shrunk()) {
            // Cut short while being read: the replay ends with the last whole line.
            cutShort(fileName);
            break;
        }
        const Flow flow = read.read == lineinput::Read::line ? executeLine(line, engine) : refuseTooLarge();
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
