// libFuzzer target: the input is split into lines, and each line goes through
// executeLine() as a typed line would, on an engine seeded with a few relations
// of both types. A line whose Flow ends the run (EXIT, a fatal error) ends the
// input, as it ends the console's loop.
//
// SAVE and OPEN work in a private temporary folder, emptied before each input
// so that every input runs on its own; a SAVE or OPEN whose name holds "/" or
// ".." is skipped, so no file outside that folder is ever written or read.
// (Replayed lines come only from files saved in that folder, made of lines
// that passed the same test.)
//
// The statement language can build relations of any size on request (a
// product squares the rows, and a replay of a saved file can repeat that), so
// an input that asks for more than a fixed budget of memory or lines is cut
// short before the costly line runs. That keeps each input small and fast;
// it is a limit of the harness, not of reldb.
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/Messages.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

namespace {

// What the dispatch watch throws: the input went over the harness's budget.
struct OverBudget {};

// The budget of one input. Most statements take time in proportion to the data
// held, so the work of each is counted as the bytes the input has allocated
// so far. Lookups of relation names scan the catalogue, so they are counted
// as the tokens times the relations there may be (every CREATE and query adds
// at most one).
constexpr std::size_t maxLiveBytes = std::size_t{64} << 20;
constexpr std::size_t maxDataWork = std::size_t{32} << 20;
constexpr double maxCellsPerLine = 4.0 * 1024 * 1024;
constexpr std::size_t maxDispatches = 5000;
constexpr std::size_t maxLookupWork = 20'000'000;
constexpr std::size_t maxLogBytes = std::size_t{2} << 20;
constexpr std::size_t maxSavedBytes = std::size_t{8} << 20;
constexpr std::size_t seededRelations = 4;

struct Budget {
    std::size_t dispatches = 0;
    std::size_t relations = seededRelations;
    std::size_t lookupWork = 0;
    std::size_t savedBytes = 0;
    std::size_t dataWork = 0;
    std::size_t baseline = __sanitizer_get_current_allocated_bytes();  // before the input
};

DBEngine* current = nullptr;
Budget spent;

void charge(std::size_t& account, std::size_t amount, std::size_t limit) {
    account += amount;
    if (account > limit) throw OverBudget{};
}

// A generous upper bound on the cells a line with a "*" or a "join" can build:
// the leaf operands are stored relations named by its tokens, a union adds
// their rows and a product (or a join, at worst) multiplies them. Without one
// growth is linear in the operands, and the budget of live memory covers it.
double cellBound(const TokenList& tokens, DBEngine& engine) {
    const auto products =
        std::count(tokens.begin(), tokens.end(), "*") + std::count(tokens.begin(), tokens.end(), "join");
    if (products == 0) return 0;
    charge(spent.lookupWork, tokens.size() * spent.relations, maxLookupWork);
    double rows = 1;
    double columns = 1;
    for (const std::string& token : tokens) {
        if (const Relation* relation = engine.findTable(token)) {
            rows += static_cast<double>(relation->rowCount()) + 1;
            columns += static_cast<double>(relation->getAttributes().size());
        }
    }
    return std::pow(rows, static_cast<double>(products + 1)) * columns;
}

// Called when the dispatcher announces a statement, before its handler runs:
// the statement is the last line of the command log.
void watchDispatch() {
    if (current == nullptr) return;
    charge(spent.dispatches, 1, maxDispatches);
    const std::size_t allocated = __sanitizer_get_current_allocated_bytes();
    const std::size_t live = allocated > spent.baseline ? allocated - spent.baseline : 0;
    if (live > maxLiveBytes) throw OverBudget{};
    const TextColumn& log = current->commandLog();
    if (log.empty()) return;
    if (log.byteSize() > maxLogBytes) throw OverBudget{};
    const TokenList tokens = tokenize(std::string(log.at(log.size() - 1)));
    // Any token may be an operator or a comparison that passes over the data.
    charge(spent.dataWork, live * std::max<std::size_t>(tokens.size(), 1), maxDataWork);
    charge(spent.lookupWork, tokens.size() * spent.relations, maxLookupWork);
    if (tokens.empty()) return;
    // Each SAVE writes the whole log; replays of saved SAVE lines repeat that.
    if (tokens.front() == "SAVE") charge(spent.savedBytes, log.byteSize(), maxSavedBytes);
    if (cellBound(tokens, *current) > maxCellsPerLine) throw OverBudget{};
    if (tokens.front() == "CREATE" || (tokens.size() > 1 && tokens[1] == "<-")) ++spent.relations;
}

bool startsWith(const char* data, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    return size >= length && std::memcmp(data, text, length) == 0;
}

// Swallows the console's output; notices the dispatcher's announcements.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        const auto size = static_cast<std::size_t>(count);
        if (startsWith(data, size, msg::commandHeader) || startsWith(data, size, msg::queryHeader)) watchDispatch();
        return count;
    }
};

NullBuffer nullBuffer;
std::filesystem::path workFolder;

void removeWorkFolder() {
    std::error_code error;
    if (!workFolder.empty()) std::filesystem::remove_all(workFolder, error);
}

void emptyWorkFolder() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(workFolder, error))
        std::filesystem::remove_all(entry.path(), error);
}

// SAVE or OPEN of a name that could leave the working folder.
bool leavesFolder(const TokenList& tokens) {
    if (tokens.size() < 2 || (tokens[0] != "SAVE" && tokens[0] != "OPEN")) return false;
    const std::string& name = tokens[1];
    return name.find('/') != std::string::npos || name.find("..") != std::string::npos;
}

DBEngine seededEngine() {
    DBEngine engine;
    engine.createTable("R", {Attribute("a", "INTEGER", true, 0), Attribute("b", "VARCHAR", false, 10)});
    engine.insertRow("R", {"1", "x"});
    engine.insertRow("R", {"2", "y"});
    engine.insertRow("R", {"-3", "12abc"});
    engine.createTable("S", {Attribute("a", "INTEGER", false, 0), Attribute("b", "VARCHAR", false, 10)});
    engine.insertRow("S", {"2", "y"});
    engine.insertRow("S", {"2147483648", ""});
    engine.createTable("T", {Attribute("name", "VARCHAR", false, 20), Attribute("kind", "VARCHAR", false, 8),
                             Attribute("years", "INTEGER", false, 0)});
    engine.insertRow("T", {"Rex", "dog", "3"});
    engine.insertRow("T", {"Tom", "cat", "5"});
    engine.insertRow("T", {"Tom", "cat", "5"});
    engine.createTable("E", {Attribute("a", "INTEGER", false, 0)});
    return engine;
}

const DBEngine& seed() {
    static const DBEngine engine = seededEngine();
    return engine;
}

// libFuzzer reads its arguments after this start-up hook, which moves to the
// private folder: paths given relative to the folder the fuzzer was started in
// (inputs, corpus folders, and the path options) are made absolute first, and
// findings are written there unless an artifact prefix says otherwise.
void absolutePaths(int* argc, char*** argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const std::filesystem::path start = std::filesystem::current_path();
    auto absolute = [&](std::string_view path) {
        return path.empty() || path.front() == '/' ? std::string(path) : (start / path).string();
    };
    static constexpr std::string_view pathOptions[] = {
        "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
        "-merge_control_file=", "-features_dir=",        "-seed_inputs="};
    bool hasArtifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string_view argument = (*argv)[i];
        std::string rewritten(argument);
        if (i > 0 && !argument.starts_with("-")) rewritten = absolute(argument);
        for (std::string_view option : pathOptions) {
            if (argument.starts_with(option)) {
                rewritten = std::string(option) + absolute(argument.substr(option.size()));
                hasArtifactPrefix = hasArtifactPrefix || option == "-artifact_prefix=";
            }
        }
        arguments.push_back(std::move(rewritten));
    }
    if (!hasArtifactPrefix) arguments.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    absolutePaths(argc, argv);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/reldb-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("reldb_fuzzer: private working folder");
        std::abort();
    }
    workFolder = pattern;
    std::atexit(removeWorkFolder);
    std::cout.rdbuf(&nullBuffer);
    seed();  // built once, before the first input, so no input owns its memory
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    emptyWorkFolder();
    std::cout.clear();
    std::cout.exceptions(std::ios::badbit);  // lets OverBudget leave the stream
    DBEngine engine = seed();
    current = &engine;
    spent = Budget{};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        std::size_t start = 0;
        // Lines as the console reads them: the line feed is removed, and a last
        // line without one still counts.
        while (start < input.size()) {
            std::size_t end = input.find('\n', start);
            if (end == std::string_view::npos) end = input.size();
            const std::string line(input.substr(start, end - start));
            start = end + 1;
            if (leavesFolder(tokenize(line))) continue;
            if (executeLine(line, engine) != Flow::carryOn) break;
        }
    } catch (const OverBudget&) {
    }
    current = nullptr;
    std::cout.exceptions(std::ios::goodbit);
    std::cout.clear();
    return 0;
}
