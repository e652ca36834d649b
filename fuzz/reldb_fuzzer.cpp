// libFuzzer target: the input is split into lines, and each line goes through
// executeLine() as a typed line would, on an engine seeded with a few relations
// of both types. A line whose Flow ends the run (EXIT, a fatal error) ends the
// input, as it ends the console's loop.
//
// SAVE, OPEN and CLOSE work in a private scratch folder, set up afresh before
// each input so that every input runs on its own: a subfolder, a FIFO, a link
// to a file in the subfolder and a link to the FIFO, so that names with paths,
// links and files that are not regular files are fuzzed too. A SAVE or OPEN
// whose file would lie outside the folder (an absolute name, or ".." past
// its top) is skipped, so no file outside it is ever written or read.
// (Replayed lines come only from files saved in that folder, made of lines
// that passed the same test.)
//
// The statement language can build relations of any size on request (a
// product squares the rows, and a replay of a saved file can repeat that).
// Results that reldb sizes before it builds them (products, joins, unions,
// INSERT FROM RELATION) are held to a memory ceiling of the harness, so reldb
// refuses the large ones as it refuses a result too large for memory; an input
// that asks for more than a fixed budget of memory or lines in other ways is
// cut short before the costly line runs. That keeps each input small and fast;
// it is a limit of the harness, not of reldb.
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

#include "FuzzSupport.h"
#include "common/Memory.h"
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
constexpr std::size_t maxResultBytes = std::size_t{8} << 20;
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
    std::size_t logBytes = 0;  // of the lines dispatched: what a SAVE writes at most, near enough
    std::size_t dataWork = 0;
    std::size_t baseline = __sanitizer_get_current_allocated_bytes();  // before the input
};

DBEngine* current = nullptr;
Budget spent;

void charge(std::size_t& account, std::size_t amount, std::size_t limit) {
    account += amount;
    if (account > limit) throw OverBudget{};
}

// Called when the dispatcher announces a statement, before its handler runs:
// the statement is the last line of the command log.
void watchDispatch() {
    if (current == nullptr) return;
    charge(spent.dispatches, 1, maxDispatches);
    const std::size_t allocated = __sanitizer_get_current_allocated_bytes();
    const std::size_t live = allocated > spent.baseline ? allocated - spent.baseline : 0;
    if (live > maxLiveBytes) throw OverBudget{};
    const CommandLog& log = current->commandLog();
    if (log.empty()) return;
    const std::string line(log.at(log.size() - 1));
    charge(spent.logBytes, line.size() + 1, maxLogBytes);
    const TokenList tokens = tokenize(line);
    // Any token may be an operator or a comparison that passes over the data.
    charge(spent.dataWork, live * std::max<std::size_t>(tokens.size(), 1), maxDataWork);
    charge(spent.lookupWork, tokens.size() * spent.relations, maxLookupWork);
    if (tokens.empty()) return;
    // Each SAVE writes the whole log; replays of saved SAVE lines repeat that.
    if (tokens.front() == "SAVE") charge(spent.savedBytes, spent.logBytes, maxSavedBytes);
    // A product, join or union past what is left of the budget is refused by
    // reldb itself, with its message, as a result too large for memory is.
    memory::setCeiling(std::min(maxResultBytes, maxLiveBytes - live));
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

// The scratch folder as each input finds it. The links point inside it.
void resetWorkFolder() {
    namespace fs = std::filesystem;
    fuzzsupport::emptyScratchFolder();
    std::error_code error;
    fs::create_directory("sub", error);
    mkfifo("fifo.txt", 0600);
    fs::create_symlink("sub/linked.txt", "link.txt", error);
    fs::create_symlink("../fifo.txt", "sub/fifo-link.txt", error);
    fs::create_directory_symlink("sub", "sublink", error);
}

// SAVE or OPEN of a file outside the scratch folder. Only the harness makes
// links, all inside it, so the name's own path tells.
bool leavesFolder(const TokenList& tokens) {
    if (tokens.size() < 2 || (tokens[0] != "SAVE" && tokens[0] != "OPEN")) return false;
    const std::string& name = tokens[1];
    if (name.front() == '/') return true;
    int depth = 0;
    for (const auto& part : std::filesystem::path(name + ".txt")) {
        if (part == "..")
            --depth;
        else if (part != "." && !part.empty())
            ++depth;
        if (depth < 0) return true;
    }
    return false;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::absolutePaths(argc, argv);
    fuzzsupport::enterScratchFolder("reldb-fuzz");
    std::cout.rdbuf(&nullBuffer);
    seed();  // built once, before the first input, so no input owns its memory
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetWorkFolder();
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
    memory::setCeiling(std::nullopt);
    std::cout.exceptions(std::ios::goodbit);
    std::cout.clear();
    return 0;
}
