// SAVE, OPEN and CLOSE: databases on disk as replay logs of statements.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "common/Console.h"
#include "common/Messages.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"

namespace {

// Keeps the file on the engine's replay chain while its lines are replayed,
// also when a replayed line ends the run by unwinding.
class ReplayScope {
public:
    ReplayScope(DBEngine& engine, std::filesystem::path file) : engine_(engine) {
        engine_.beginReplay(std::move(file));
    }
    ~ReplayScope() { engine_.endReplay(); }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    DBEngine& engine_;
};

void warnExtraTokens(const TokenList& tokens, std::size_t allowed) {
    if (tokens.size() > allowed) console::endLine(msg::syntaxError);
}

TokenList withoutFirst(TokenList tokens) {
    tokens.erase(tokens.begin());
    return tokens;
}

}  // namespace

TokenList saveCMD(TokenList tokens, DBEngine& engine) {
    warnExtraTokens(tokens, 2);
    const std::string& name = tokens.front();
    if (!engine.save(name)) {
        console::out() << msg::saveFailedBefore << name << ".txt";
        console::endLine(msg::fileFailedAfter);
    }
    return withoutFirst(std::move(tokens));
}

TokenList openCMD(TokenList tokens, DBEngine& engine) {
    warnExtraTokens(tokens, 2);
    const std::string fileName = tokens.front() + ".txt";
    std::error_code error;
    std::ifstream file;
    // A NUL byte would cut the path short and name another file.
    const bool usable = fileName.find('\0') == std::string::npos;
    if (usable && !std::filesystem::is_directory(fileName, error)) file.open(fileName, std::ios::binary);
    if (!file.is_open()) {
        console::out() << msg::openFailedBefore << fileName;
        console::endLine(msg::fileFailedAfter);
        return tokens;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(fileName, error);
    if (error) resolved = std::filesystem::absolute(fileName, error);
    if (engine.isReplaying(resolved)) {
        console::out() << msg::openCycleBefore << fileName;
        console::endLine(msg::openCycleAfter);
        return tokens;
    }
    const ReplayScope scope(engine, resolved);
    std::string line;
    while (std::getline(file, line))
        parse(line, engine);
    return tokens;
}

TokenList closeCMD(TokenList tokens, DBEngine& engine) {
    warnExtraTokens(tokens, 3);
    engine.deleteRelation(tokens.front());
    return withoutFirst(std::move(tokens));
}
