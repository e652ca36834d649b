// Hard inputs and file faults, against the real binary: very long lines, deep
// nesting, long conditions, raw bytes, huge inputs, many relations, replay
// cycles, and SAVE and OPEN on files and folders that fail.
//
// Every run gets a fresh working folder. Faults that rest on file permissions
// run the binary as an unprivileged user (uid and gid 65534) when the tests run
// as root, since root is not stopped by permissions.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using printed::Column;
using printed::command;
using printed::prompt;
using printed::queryHeader;
using printed::shown;

// --- What the console prints ---

const std::string missingSemicolon = "ERROR! missing semicolon \n";
const std::string tooDeep = "Syntax error! expression nested too deeply.\n";

// The output of a run that reads every line to the end of input: the prompt,
// then the answer to each line followed by the prompt again.
std::string session(const std::vector<std::string>& answers) {
    std::string out = prompt;
    for (const std::string& answer : answers)
        out += answer + prompt;
    return out;
}

std::string saveFailed(std::string_view name) {
    return "FAILURE TO SAVE: could not write the file " + std::string(name) + ".txt.\n";
}

std::string openFailed(std::string_view name) {
    return "FAILURE TO OPEN: could not read the file " + std::string(name) + ".txt.\n";
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// --- Files and folders ---

// A fresh temporary folder, removed with everything in it.
class Folder {
public:
    Folder() : path_(freshFolder("reldb-robust")) {
        // Reachable by the unprivileged user; what it may change is set per test.
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    ~Folder() {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(path_, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

// --- Running the binary ---

using runner::Options;
using runner::Result;
using runner::unprivilegedId;
using runner::unprivilegedRunsPossible;

// The binary, copied where the unprivileged user can run it when it cannot
// reach the build folder.
std::string binaryFor(bool unprivileged) {
    return unprivileged ? runner::runnableUnprivileged(RELDB_BINARY) : RELDB_BINARY;
}

// Runs the binary in the folder with the bytes as its standard input.
Result run(const fs::path& folder, std::string_view input, const Options& options = {}) {
    return runner::run(binaryFor(options.unprivileged), folder, input, options);
}

// Asserts a normal end with the status and the exact output.
void expectRun(const Result& result, int status, const std::string& output) {
    ASSERT_TRUE(result.exited) << "ended by signal " << result.status;
    EXPECT_EQ(result.status, status);
    if (output.size() < 4096) {
        EXPECT_EQ(result.output, output);
        return;
    }
    // Large outputs: say where they part, with a little of each around it.
    const auto parted = std::mismatch(result.output.begin(), result.output.end(), output.begin(), output.end());
    const std::size_t at = static_cast<std::size_t>(parted.first - result.output.begin());
    EXPECT_TRUE(result.output == output) << "the output (" << result.output.size() << " bytes, " << output.size()
                                         << " expected) differs from byte " << at << ": "
                                         << testing::PrintToString(result.output.substr(at, 80)) << " instead of "
                                         << testing::PrintToString(output.substr(at, 80));
}

const std::string createR = "CREATE TABLE R ( a INTEGER , b VARCHAR(8) ) ;\n";
const std::string fillR =
    "INSERT INTO R VALUES FROM ( 5 , \"five\" ) ;\n"
    "INSERT INTO R VALUES FROM ( 3 , \"three\" ) ;\n"
    "INSERT INTO R VALUES FROM ( 1 , \"one\" ) ;\n";
const std::vector<std::string> setUpR = {command("CREATE"), command("INSERT"), command("INSERT"), command("INSERT")};
const std::vector<Column> renamedR = {{"c", "INTEGER", {"5", "3", "1"}}, {"d", "VARCHAR(8)", {"five", "three", "one"}}};
const std::vector<Column> columnsR = {{"a", "INTEGER", {"5", "3", "1"}}, {"b", "VARCHAR(8)", {"five", "three", "one"}}};

std::vector<std::string> withSetUp(std::vector<std::string> answers) {
    answers.insert(answers.begin(), setUpR.begin(), setUpR.end());
    return answers;
}

// --- Hard inputs ---

// One line of 1,000,000 tokens, as a rejected line, a table definition and a
// row for that table.
TEST(HardInput, MillionTokenLines) {
    Folder folder;
    constexpr std::size_t attributes = 333'333;  // three tokens each, with the commas
    std::string create = "CREATE TABLE W (";
    std::string insert = "INSERT INTO W VALUES FROM (";
    for (std::size_t i = 0; i < attributes; ++i) {
        create += (i ? " , c" : " c") + std::to_string(i) + " INTEGER";
        insert += (i ? " , " : " ") + std::to_string(i);
    }
    create += " ) ;\n";
    insert += " ) ;\n";
    const std::string unterminated = repeated("x ", 1'000'000) + "\n";
    const std::string last = "c" + std::to_string(attributes - 1);
    const std::string input = unterminated + create + insert + "P <- project ( " + last + " ) W ;\nSHOW P ;\n";
    expectRun(run(folder.path(), input), 0,
              session({missingSemicolon, command("CREATE"), command("INSERT"), queryHeader,
                       command("SHOW") + shown("P", {{last, "INTEGER", {std::to_string(attributes - 1)}}})}));
}

struct Nesting {
    const char* name;
    std::string prefix;  // once, before the levels
    std::string open;    // one level, repeated
    std::string inner;   // the innermost operand
    int levels;
    bool refused;
    std::vector<Column> columns;  // of the result when not refused
};

// Test names and failure messages show the case by its name.
void PrintTo(const Nesting& value, std::ostream* out) { *out << value.name; }

class DeepNesting : public testing::TestWithParam<Nesting> {};

// Parenthesised operands nested to the right, and rename, distinct, sort and
// group operands nested in each other: 1000 levels are evaluated; 100,000 are refused with a message,
// the query then stores the default relation, and the run goes on.
TEST_P(DeepNesting, EvaluatesOrRefuses) {
    const Nesting& nesting = GetParam();
    Folder folder;
    const std::string expression = nesting.prefix + repeated(nesting.open, nesting.levels) + nesting.inner;
    std::string input = createR + fillR + "X <- " + expression + " ;\nSHOW X ;\nSHOW R ;\n";
    std::vector<std::string> answers;
    if (nesting.refused) {
        // SHOW of the same expression shows the default relation.
        input += "SHOW " + expression + " ;\n";
        answers = {queryHeader + tooDeep, command("SHOW") + shown("X", {}), command("SHOW") + shown("R", columnsR),
                   command("SHOW") + tooDeep + shown("TEMP", {})};
    } else {
        // Renaming a stored relation directly renames it in place.
        const bool renamedInPlace = nesting.inner.starts_with("rename");
        answers = {queryHeader, command("SHOW") + shown("X", nesting.columns),
                   command("SHOW") + shown("R", renamedInPlace ? renamedR : columnsR)};
    }
    expectRun(run(folder.path(), input), 0, session(withSetUp(answers)));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DeepNesting,
    testing::Values(
        Nesting{"UnionsAtTheLimit", "", "R + ( ", "R", 1000, false, columnsR},
        Nesting{"UnionsTooDeep", "", "R + ( ", "R", 100'000, true, {}},
        Nesting{"ProductsTooDeep", "", "R * ( ", "R", 100'000, true, {}},
        Nesting{"RenamesAtTheLimit", "", "rename ( c , d ) ( ", "rename ( c , d ) R", 1000, false, renamedR},
        Nesting{"RenamesTooDeep", "", "rename ( c , d ) ( ", "rename ( c , d ) R", 100'000, true, {}},
        Nesting{"UnionsInARenameOperandAtTheLimit", "rename ( c , d ) ( ", "R + ( ", "R", 998, false, renamedR},
        Nesting{"UnionsInARenameOperandTooDeep", "rename ( c , d ) ( ", "R + ( ", "R", 100'000, true, {}},
        Nesting{"SortsAtTheLimit", "", "sort ( a desc ) ( ", "R", 1000, false, columnsR},
        Nesting{"PrefixFormsTooDeep", "", "distinct ( sort ( a ) ( ", "R", 50'000, true, {}},
        Nesting{"GroupsTooDeep", "", "group ( a b : ) ( ", "R", 100'000, true, {}},
        Nesting{"JoinsInASortOperandAtTheLimit", "sort ( a desc ) ( ", "R join ( ", "R", 998, false, columnsR},
        Nesting{"JoinsInADistinctOperandTooDeep", "distinct ( ", "R join ( ", "R", 100'000, true, {}}),
    [](const testing::TestParamInfo<Nesting>& info) { return std::string(info.param.name); });

// Conditions of 100,000 comparisons are evaluated: a chain of "||" keeps the
// rows in the order the comparisons first select them, a chain of "&&" keeps
// only the rows that pass every one.
TEST(HardInput, HundredThousandComparisons) {
    Folder folder;
    constexpr int comparisons = 100'000;
    std::string anyOf;
    std::string allOf;
    for (int i = 0; i < comparisons; ++i) {
        anyOf += (i ? " || a == \"" : "a == \"") + std::to_string(i) + "\"";
        allOf += (i ? " && a != \"" : "a != \"") + std::to_string(i + 4) + "\"";
    }
    const std::string input = createR + fillR + "X <- select ( " + anyOf + " ) R ;\nSHOW X ;\n" + "Y <- select ( " +
                              allOf + " ) R ;\nSHOW Y ;\n";
    const std::vector<Column> ascending = {{"a", "INTEGER", {"1", "3", "5"}},
                                           {"b", "VARCHAR(8)", {"one", "three", "five"}}};
    const std::vector<Column> withoutFive = {{"a", "INTEGER", {"3", "1"}}, {"b", "VARCHAR(8)", {"three", "one"}}};
    expectRun(run(folder.path(), input), 0,
              session(withSetUp({queryHeader, command("SHOW") + shown("X", ascending), queryHeader,
                                 command("SHOW") + shown("Y", withoutFive)})));
}

// NUL bytes, bytes above 127 and invalid UTF-8 in names and values are kept
// as they are: SAVE writes them byte for byte and OPEN rebuilds the same
// relation in a new run.
TEST(HardInput, RawBytesRoundTrip) {
    Folder folder;
    using namespace std::string_literals;
    const std::string name = "t\0\xff\xfe"s;
    const std::string database = "db\xff\xc0\x80";                // a NUL would name another file
    const std::string first = "\xc3\xa9\xc0\x80"s;                // a valid character, then an overlong NUL
    const std::string second = "\x80\0\xed\xa0\x80"s;             // a lone continuation byte, NUL, a surrogate
    const std::string value = "\0\xf8\x88\x80\x80\x80\xe2\x82"s;  // a five-byte form, then a cut-off one
    const std::string create = "CREATE TABLE " + name + " ( " + first + " VARCHAR(8) , " + second + " INTEGER ) ;\r";
    const std::string insert = "INSERT INTO " + name + " VALUES FROM ( \"" + value + "\" , -\xff ) ;";
    const std::string relation = shown(name, {{first, "VARCHAR(8)", {value}}, {second, "INTEGER", {"-\xff"}}});
    expectRun(run(folder.path(), create + "\n" + insert + "\nSHOW " + name + " ;\nSAVE " + database + " ;\n"), 0,
              session({command("CREATE"), command("INSERT"), command("SHOW") + relation, command("SAVE")}));
    EXPECT_TRUE(readFile(folder / (database + ".txt")) == create + "\n" + insert + "\n");
    EXPECT_EQ(entries(folder.path()).size(), 1u);

    expectRun(run(folder.path(), "OPEN " + database + " ;\nSHOW " + name + " ;\n"), 0,
              session({command("OPEN") + command("CREATE") + command("INSERT"), command("SHOW") + relation}));
}

// A last line without a line feed is read and handled; so is one that ends
// in a carriage return.
TEST(HardInput, LastLineWithoutLineFeed) {
    Folder folder;
    expectRun(run(folder.path(), createR + fillR + "SHOW R ;"), 0,
              session(withSetUp({command("SHOW") + shown("R", columnsR)})));
    expectRun(
        run(folder.path(), createR + "SHOW R ;\r"), 0,
        session({command("CREATE"), command("SHOW") + shown("R", {{"a", "INTEGER", {}}, {"b", "VARCHAR(8)", {}}})}));
}

// 100 MB of input: a value of 60 MB, and a rejected line of 40 MB. Both are
// saved as they were read, and replaying the file in a new run saves it again
// byte for byte.
TEST(HardInput, HundredMegabytes) {
    Folder folder;
    std::string value(60'000'000, 'v');
    for (std::size_t i = 0; i < value.size(); i += 4096)
        value[i] = static_cast<char>('a' + (i / 4096) % 26);
    std::string rejected = repeated(repeated("w", 999) + " ", 40'000);
    const std::string lines =
        "CREATE TABLE B ( v VARCHAR(10) ) ;\nINSERT INTO B VALUES FROM ( \"" + value + "\" ) ;\n" + rejected + "\n";
    expectRun(run(folder.path(), lines + "SAVE big ;\nKEEP <- select ( v == \"" + value + "\" ) B ;\nSAVE big2 ;\n"), 0,
              session({command("CREATE"), command("INSERT"), missingSemicolon, command("SAVE"), queryHeader,
                       command("SAVE")}));
    EXPECT_TRUE(readFile(folder / "big.txt") == lines);

    // The replayed query selects the row only if the value came back whole.
    expectRun(run(folder.path(), "OPEN big2 ;\nSHOW project ( v ) KEEP ;\nSAVE again ;\n"), 0,
              session({command("OPEN") + command("CREATE") + command("INSERT") + missingSemicolon + queryHeader,
                       command("SHOW") + shown("KEEP Projection", {{"v", "VARCHAR(10)", {value}}}), command("SAVE")}));
    EXPECT_TRUE(readFile(folder / "again.txt") == readFile(folder / "big2.txt"));
}

// Ten thousand relations: lookups find each by name (rows go into every 50th
// and the last), and they survive a round trip through SAVE and OPEN. (Each
// lookup scans the catalogue, so a row for every one would make this slow in
// the sanitizer build.)
TEST(HardInput, TenThousandRelations) {
    Folder folder;
    constexpr int count = 10'000;
    std::string input;
    std::vector<std::string> answers;
    for (int i = 0; i < count; ++i) {
        input += "CREATE TABLE T" + std::to_string(i) + " ( k INTEGER ) ;\n";
        answers.push_back(command("CREATE"));
    }
    std::vector<int> filled;
    for (int i = 0; i < count; i += 50)
        filled.push_back(i);
    filled.push_back(count - 1);
    for (int i : filled) {
        input += "INSERT INTO T" + std::to_string(i) + " VALUES FROM ( " + std::to_string(i) + " ) ;\n";
        answers.push_back(command("INSERT"));
    }
    input += "U <- T0 + T9999 ;\nV <- T5000 + T5001 ;\nSAVE many ;\n";
    answers.insert(answers.end(), {queryHeader, queryHeader});
    std::string replayed = command("OPEN");
    for (const std::string& answer : answers)
        replayed += answer;
    answers.push_back(command("SAVE"));
    expectRun(run(folder.path(), input), 0, session(answers));
    EXPECT_TRUE(readFile(folder / "many.txt") == input.substr(0, input.rfind("SAVE")));

    expectRun(run(folder.path(), "OPEN many ;\nSHOW U ;\nSHOW V ;\n"), 0,
              session({replayed, command("SHOW") + shown("U", {{"k", "INTEGER", {"0", "9999"}}}),
                       command("SHOW") + shown("V", {{"k", "INTEGER", {"5000"}}})}));
}

// A file that opens itself, directly or through two other files (also by
// another path to it), is not replayed again: the nested OPEN reports it and
// the outer replay goes on with its next line.
TEST(HardInput, FilesThatOpenThemselves) {
    struct Cycle {
        std::vector<std::pair<std::string, std::string>> files;
        std::string answer;  // of "OPEN a ;"
    };
    const std::string cycle = "FAILURE TO OPEN: a.txt is already being opened.\n";
    const std::vector<Cycle> cycles = {
        {{{"a.txt", "CREATE TABLE A ( x INTEGER ) ;\nOPEN a ;\nINSERT INTO A VALUES FROM ( 1 ) ;\n"}},
         command("OPEN") + command("CREATE") + command("OPEN") + cycle + command("INSERT")},
        {{{"a.txt", "CREATE TABLE A ( x INTEGER ) ;\nOPEN b ;\nINSERT INTO A VALUES FROM ( 1 ) ;\n"},
          {"b.txt", "OPEN c ;\n"},
          {"c.txt", "OPEN ./sub/../a ;\n"}},
         command("OPEN") + command("CREATE") + command("OPEN") + command("OPEN") + command("OPEN") +
             "FAILURE TO OPEN: ./sub/../a.txt is already being opened.\n" + command("INSERT")},
    };
    for (const Cycle& c : cycles) {
        Folder folder;
        fs::create_directory(folder / "sub");
        for (const auto& [name, content] : c.files)
            writeFile(folder / name, content);
        expectRun(run(folder.path(), "OPEN a ;\nSHOW A ;\n"), 0,
                  session({c.answer, command("SHOW") + shown("A", {{"x", "INTEGER", {"1"}}})}));
    }
}

// Files that open each other a thousand and one deep: the replays nest as
// deep as the limit, and the OPEN past it is refused with a hint, instead of
// the stack running out.
TEST(HardInput, OpensNestedPastTheLimit) {
    Folder folder;
    constexpr int files = 1001;
    for (int i = 0; i < files; ++i) {
        const std::string content =
            i + 1 < files ? "OPEN f" + std::to_string(i + 1) + " ;\n" : "CREATE TABLE Z ( a INTEGER ) ;\n";
        writeFile(folder / ("f" + std::to_string(i) + ".txt"), content);
    }
    Options options;
    options.mergeStandardError = true;
    expectRun(run(folder.path(), "OPEN f0 ;\n", options), 0,
              session({repeated(command("OPEN"), files) + openFailed("f1000") +
                       "reldb: OPEN f1000.txt is refused: replays nest at most 1000 files deep\n"}));
}

// --- Results too large for memory ---

using runner::sanitized;

const std::string notEnoughMemory = "Failure to evaluate: not enough memory for the result.\n";

// Lines that make D, the ten digits, and C, their 10,000 combinations, with
// the answers to them.
std::pair<std::string, std::vector<std::string>> digitCombinations() {
    std::string lines = "CREATE TABLE D ( d INTEGER ) ;\n";
    std::vector<std::string> answers = {command("CREATE")};
    for (int i = 0; i < 10; ++i) {
        lines += "INSERT INTO D VALUES FROM ( " + std::to_string(i) + " ) ;\n";
        answers.push_back(command("INSERT"));
    }
    answers.push_back(queryHeader);
    return {lines + "C <- D * ( D * ( D * D ) ) ;\n", answers};
}

struct MemoryCase {
    const char* name;
    std::string lines;   // after the set-up
    std::string answer;  // to those lines
    std::string saved;   // of those lines, in the saved file
};

// Test names and failure messages show the case by its name.
void PrintTo(const MemoryCase& value, std::ostream* out) { *out << value.name; }

class TooLargeForMemory : public testing::TestWithParam<MemoryCase> {};

// Under a limit of 400 MB of address space, with S a relation of 150 MB: a
// result the operator can size beforehand and that does not fit is refused
// with the message; an allocation that fails elsewhere gives the same message
// at the end of the statement and stores nothing. Every statement after it
// works, and the saved file holds the lines that built the session.
TEST_P(TooLargeForMemory, RefusesAndTheRunGoesOn) {
    if (sanitized) GTEST_SKIP() << "a sanitized binary cannot run under an address-space limit";
    const MemoryCase& c = GetParam();
    Folder folder;
    // D holds the digits; C their 10,000 combinations; S each with a cell of 15,000 bytes.
    auto [setUp, answers] = digitCombinations();
    setUp += "CREATE TABLE W ( w VARCHAR(9) ) ;\nINSERT INTO W VALUES FROM ( \"" + std::string(15'000, 'w') +
             "\" ) ;\nS <- C * W ;\n";
    answers.insert(answers.end(), {command("CREATE"), command("INSERT"), queryHeader, c.answer});
    // S is whole: the one row of 9s, taken out of it as K.
    const std::string after =
        "K <- rename ( a b e f ) ( project ( d ) S ) ;\n"
        "SHOW select ( a == \"9\" && b == \"9\" && e == \"9\" && f == \"9\" ) K ;\nSAVE db ;\n";
    std::vector<Column> nines;
    for (const char* name : {"a", "b", "e", "f"})
        nines.push_back({name, "INTEGER", {"9"}});
    answers.insert(answers.end(), {queryHeader, command("SHOW") + shown("K", nines), command("SAVE")});
    Options options;
    options.addressSpaceLimit = 400'000'000;
    expectRun(run(folder.path(), setUp + c.lines + after, options), 0, session(answers));
    EXPECT_TRUE(readFile(folder / "db.txt") == setUp + c.saved + after.substr(0, after.find('\n') + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooLargeForMemory,
    testing::Values(
        MemoryCase{"Product", "P <- C * C ;\nSHOW P ;\n",
                   queryHeader + notEnoughMemory + prompt + command("SHOW") + shown("P", {}), "P <- C * C ;\n"},
        MemoryCase{"Join", "J <- S join C ;\nSHOW J ;\n",
                   queryHeader + notEnoughMemory + prompt + command("SHOW") + shown("J", {}), "J <- S join C ;\n"},
        MemoryCase{"InsertOfARelationIntoItself", "INSERT INTO S VALUES FROM RELATION S ;\n",
                   command("INSERT") + notEnoughMemory, "INSERT INTO S VALUES FROM RELATION S ;\n"},
        MemoryCase{"AllocationThatFails", "X <- select ( d != \"z\" ) S ;\nY <- select ( d != \"z\" ) S ;\nSHOW Y ;\n",
                   queryHeader + prompt + queryHeader + notEnoughMemory + prompt + command("SHOW") + shown("TEMP", {}),
                   "X <- select ( d != \"z\" ) S ;\nY <- select ( d != \"z\" ) S ;\n"}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// A memory cgroup of its own below the test's, with a limit, removed at the
// end; none when the machine does not allow one (no memory cgroup, not root, a
// cgroup v2 parent that cannot hand the memory controller down).
class MemoryCgroup {
public:
    explicit MemoryCgroup(unsigned long long limit) {
        std::ifstream cgroups("/proc/self/cgroup");
        for (std::string line; std::getline(cgroups, line);) {
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            const std::string controllers = line.substr(first + 1, second - first - 1);
            const std::string path = line.substr(second + 1);
            if (controllers == "memory" || controllers.find("memory,") == 0 ||
                controllers.find(",memory") != std::string::npos) {
                tryMake("/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes", limit);
                return;
            }
            if (line.starts_with("0::") && parent.empty()) v2Path = path;
        }
        if (!v2Path.empty()) {
            std::ofstream("/sys/fs/cgroup" + v2Path + "/cgroup.subtree_control") << "+memory";
            tryMake("/sys/fs/cgroup" + v2Path, "memory.max", limit);
        }
    }
    ~MemoryCgroup() {
        if (!folder.empty()) rmdir(folder.c_str());
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;
    // Empty when none could be made.
    const fs::path& path() const { return folder; }

private:
    void tryMake(const fs::path& above, const char* limitFile, unsigned long long limit) {
        parent = above;
        const fs::path made = above / ("reldb-test-" + std::to_string(getpid()));
        if (mkdir(made.c_str(), 0755) != 0) return;
        folder = made;
        std::ofstream(made / limitFile) << limit;
        std::ifstream written(made / limitFile);
        unsigned long long set = 0;
        if (!(written >> set) || set > limit) {
            rmdir(made.c_str());
            folder.clear();
        }
    }
    fs::path parent;
    std::string v2Path;
    fs::path folder;
};

// In a memory cgroup with a limit of 300 MB (as in a container or a systemd
// service), a product far larger than that is refused with the memory message
// instead of the kernel ending the process, and the run goes on.
TEST(CgroupLimit, RefusesWhatTheCgroupCannotHold) {
    const MemoryCgroup limited(300'000'000);
    if (limited.path().empty())
        GTEST_SKIP() << "no memory cgroup of its own can be made here (needs root and a "
                        "writable memory cgroup)";
    Folder folder;
    auto [setUp, answers] = digitCombinations();
    answers.insert(answers.end(), {queryHeader + notEnoughMemory, command("SHOW") + shown("P", {}), command("SAVE")});
    Options options;
    options.cgroup = limited.path();
    expectRun(run(folder.path(), setUp + "P <- C * C ;\nSHOW P ;\nSAVE db ;\n", options), 0, session(answers));
    EXPECT_EQ(readFile(folder / "db.txt"), setUp + "P <- C * C ;\n");
}

// Under a limit of 150 MB of address space, a line of 100 MB, typed or in a
// file that OPEN replays, is refused with the memory message and left out of
// the log; the lines after it run, and SAVE writes the others.
TEST(HugeLine, IsRefusedAndTheRunGoesOn) {
    if (sanitized) GTEST_SKIP() << "a sanitized binary cannot run under an address-space limit";
    Folder folder;
    const std::string huge(100'000'000, 'h');
    const std::string insert = "INSERT INTO R VALUES FROM ( 7 , \"seven\" ) ;\n";
    writeFile(folder / "big.txt", huge + "\n" + insert);
    Options options;
    options.addressSpaceLimit = 150'000'000;
    expectRun(run(folder.path(), createR + huge + "\nOPEN big ;\nSHOW R ;\nSAVE db ;\n", options), 0,
              session({command("CREATE"), notEnoughMemory, command("OPEN") + notEnoughMemory + command("INSERT"),
                       command("SHOW") + shown("R", {{"a", "INTEGER", {"7"}}, {"b", "VARCHAR(8)", {"seven"}}}),
                       command("SAVE")}));
    EXPECT_EQ(readFile(folder / "db.txt"), createR + insert);
}

// Output that cannot be written (a full disk, a closed standard output) is
// reported on standard error and ends the run with status 1, at the end of
// input and at EXIT alike; the statements still run, and a SAVE writes only
// its file, never the console's output.
TEST(OutputFault, WriteErrorsEndWithStatusOne) {
    const std::pair<std::string, std::string> outputs[] = {{"/dev/full", "No space left on device"},
                                                           {"", "Bad file descriptor"}};
    for (const auto& [path, reason] : outputs) {
        for (const std::string end : {"", "EXIT ;\n"}) {
            Folder folder;
            Options options;
            options.standardOutputTo = path;
            expectRun(run(folder.path(), createR + fillR + "SAVE d ;\n" + end, options), 1,
                      "reldb: write error on standard output: " + reason + "\n");
            EXPECT_EQ(readFile(folder / "d.txt"), createR + fillR) << path;
        }
    }
}

// --- File faults ---

const std::string oldDatabase = "CREATE TABLE OLD ( x INTEGER ) ;\n";

struct SaveFault {
    const char* name;
    std::string target;  // the name token of SAVE
    std::function<void(const Folder&)> prepare;
    std::string log;  // lines typed before SAVE
    bool unprivileged = false;
    std::optional<rlim_t> fileSizeLimit;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SaveFault& value, std::ostream* out) { *out << value.name; }

class SaveFailure : public testing::TestWithParam<SaveFault> {};

// A SAVE that cannot write its file says so, leaves an existing file exactly
// as it was, and leaves no other file behind.
TEST_P(SaveFailure, ReportsAndKeepsTheOldFile) {
    const SaveFault& fault = GetParam();
    if (fault.unprivileged && !unprivilegedRunsPossible()) GTEST_SKIP() << "cannot run as an unprivileged user";
    Folder folder;
    fault.prepare(folder);
    const Snapshot before = snapshot(folder.path());
    Options options;
    options.unprivileged = fault.unprivileged;
    options.fileSizeLimit = fault.fileSizeLimit;
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < fault.log.size(); i = fault.log.find('\n', i) + 1)
        answers.push_back(missingSemicolon);
    answers.push_back(command("SAVE") + saveFailed(fault.target));
    expectRun(run(folder.path(), fault.log + "SAVE " + fault.target + " ;\n", options), 0, session(answers));
    EXPECT_EQ(snapshot(folder.path()), before) << "a file was changed, added or removed";
}

// Folders and files that the unprivileged user may change, or only read.
void writableByAll(const fs::path& path) { fs::permissions(path, fs::perms::all); }

fs::path folderWritableByAll(const Folder& folder, std::string_view name) {
    fs::create_directory(folder / name);
    writableByAll(folder / name);
    return folder / name;
}

void readOnlyFolder(const Folder& folder) {
    fs::create_directory(folder / "ro");
    writeFile(folder / "ro" / "d.txt", oldDatabase);
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Lines of 1000 bytes without a ";": logged, rejected, and saved.
const std::string bigLog = repeated(repeated("L", 999) + "\n", 300);

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFailure,
    testing::Values(SaveFault{"MissingFolder", "nowhere/d", [](const Folder&) {}, "x\n", false, std::nullopt},
                    SaveFault{"ReadOnlyFolder", "ro/d", readOnlyFolder, "x\n", true, std::nullopt},
                    SaveFault{"NameIsAFolder", "d",
                              [](const Folder& folder) {
                                  fs::create_directory(folder / "d.txt");
                                  writeFile(folder / "d.txt" / "inside", oldDatabase);
                              },
                              "x\n", false, std::nullopt},
                    SaveFault{"FileSizeLimit", "d",
                              [](const Folder& folder) { writeFile(folder / "d.txt", oldDatabase); }, bigLog, false,
                              100'000},
                    // The folder would let the file be replaced; the file's own mode says no.
                    SaveFault{"ReadOnlyFile", "d",
                              [](const Folder& folder) {
                                  writableByAll(folder.path());
                                  fileWithMode(folder / "d.txt", oldDatabase, readOnly);
                              },
                              "x\n", true, std::nullopt},
                    SaveFault{"ReadOnlyFileBehindLink", "d",
                              [](const Folder& folder) {
                                  writableByAll(folder.path());
                                  fileWithMode(folderWritableByAll(folder, "store") / "d.txt", oldDatabase, readOnly);
                                  fs::create_symlink("store/d.txt", folder / "d.txt");
                              },
                              "x\n", true, std::nullopt},
                    SaveFault{"LinkLoop", "d",
                              [](const Folder& folder) {
                                  writableByAll(folder.path());
                                  fs::create_symlink("e.txt", folder / "d.txt");
                                  fs::create_symlink("d.txt", folder / "e.txt");
                              },
                              "x\n", true, std::nullopt},
                    SaveFault{"LinkToAFolder", "d",
                              [](const Folder& folder) {
                                  writableByAll(folder.path());
                                  folderWritableByAll(folder, "sub");
                                  fs::create_symlink("sub", folder / "d.txt");
                              },
                              "x\n", true, std::nullopt},
                    // Replacing a FIFO or a device with a file would take its place.
                    SaveFault{"Fifo", "d", [](const Folder& folder) { mkfifo((folder / "d.txt").c_str(), 0666); },
                              "x\n", false, std::nullopt},
                    SaveFault{"LinkToAFifo", "d",
                              [](const Folder& folder) {
                                  fs::create_directory(folder / "store");
                                  mkfifo((folder / "store" / "f").c_str(), 0666);
                                  fs::create_symlink("store/f", folder / "d.txt");
                              },
                              "x\n", false, std::nullopt},
                    // The temporary file is made, and removed when the write fails.
                    SaveFault{"FileSizeLimitUnprivileged", "d",
                              [](const Folder& folder) {
                                  writableByAll(folder.path());
                                  writeFile(folder / "d.txt", oldDatabase);
                              },
                              bigLog, true, 100'000}),
    [](const testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

struct SaveTarget {
    const char* name;
    std::string target;  // the name token of SAVE
    std::function<void(const Folder&)> prepare;
    std::string written;  // the file that gets the database, in the folder
};

// Test names and failure messages show the case by its name.
void PrintTo(const SaveTarget& value, std::ostream* out) { *out << value.name; }

class SaveReplacement : public testing::TestWithParam<SaveTarget> {};

// SAVE, as a user that permissions stop, writes the database into the file its
// name stands for, following links, and changes nothing else: links stay links,
// a replaced file keeps its mode, and no entry is added, changed or removed.
TEST_P(SaveReplacement, WritesOnlyTheNamedFile) {
    if (!unprivilegedRunsPossible()) GTEST_SKIP() << "cannot run as an unprivileged user";
    const SaveTarget& c = GetParam();
    Folder folder;
    writableByAll(folder.path());
    c.prepare(folder);
    Snapshot expected = snapshot(folder.path());
    const bool replaced = expected.contains(c.written);
    expected[c.written] = fileEntry(replaced ? fs::status(folder / c.written).permissions() : newFileMode(), createR);
    Options options;
    options.unprivileged = true;
    expectRun(run(folder.path(), createR + "SAVE " + c.target + " ;\n", options), 0,
              session({command("CREATE"), command("SAVE")}));
    EXPECT_EQ(snapshot(folder.path()), expected);
}

// A name of 250 bytes: NAME.txt is 254 bytes, within the limit of 255.
const std::string longName(250, 'n');

INSTANTIATE_TEST_SUITE_P(
    Files, SaveReplacement,
    testing::Values(SaveTarget{"NewFile", "d", [](const Folder&) {}, "d.txt"},
                    SaveTarget{"ModeKept", "d",
                               [](const Folder& folder) {
                                   fileWithMode(folder / "d.txt", oldDatabase,
                                                fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::others_read | fs::perms::others_write);
                               },
                               "d.txt"},
                    // Relative links are read from the folder that holds them.
                    SaveTarget{"LinkChain", "sub/d",
                               [](const Folder& folder) {
                                   fileWithMode(folderWritableByAll(folder, "store") / "real.txt", oldDatabase,
                                                fs::perms::all);
                                   fs::create_symlink("../link.txt", folderWritableByAll(folder, "sub") / "d.txt");
                                   fs::create_symlink("store/real.txt", folder / "link.txt");
                               },
                               "store/real.txt"},
                    SaveTarget{"LinkToAnotherFolder", "d",
                               [](const Folder& folder) {
                                   fileWithMode(folderWritableByAll(folder, "other") / "d.txt", oldDatabase,
                                                fs::perms::all);
                                   fs::create_symlink(folder / "other" / "d.txt", folder / "d.txt");
                               },
                               "other/d.txt"},
                    // A link to a file that is not there yet: the file is made, the link stays.
                    SaveTarget{"DanglingLink", "d",
                               [](const Folder& folder) {
                                   folderWritableByAll(folder, "store");
                                   fs::create_symlink("store/new.txt", folder / "d.txt");
                               },
                               "store/new.txt"},
                    SaveTarget{"LongName", longName, [](const Folder&) {}, longName + ".txt"},
                    // Entries that happen to bear a temporary's likely name are left alone.
                    SaveTarget{"FileNamedLikeATemporary", "d",
                               [](const Folder& folder) {
                                   fileWithMode(folder / "d.txt", oldDatabase, fs::perms::all);
                                   writeFile(folder / "d.txt.reldb-tmp", "mine\n");
                               },
                               "d.txt"},
                    SaveTarget{"FolderNamedLikeATemporary", "d",
                               [](const Folder& folder) {
                                   writeFile(folderWritableByAll(folder, "d.txt.reldb-tmp") / "inside", "mine\n");
                               },
                               "d.txt"}),
    [](const testing::TestParamInfo<SaveTarget>& info) { return std::string(info.param.name); });

// In a sticky folder that anyone may write, such as /tmp, a save follows a link
// only when it belongs to the user or to the folder's owner, as the system does
// there: no one can turn another user's save onto a file of their choosing.
TEST(FileFault, SaveFollowsNoForeignLinkInASharedFolder) {
    if (geteuid() != 0 || !unprivilegedRunsPossible()) GTEST_SKIP() << "links of other users need root";
    Folder folder;
    writableByAll(folder.path());
    const fs::path shared = folderWritableByAll(folder, "shared");
    fs::permissions(shared, fs::perms::sticky_bit, fs::perm_options::add);
    fileWithMode(folder / "victim.txt", oldDatabase, fs::perms::all);
    fs::create_symlink("../victim.txt", shared / "foreign.txt");
    fs::create_symlink("../mine.txt", shared / "own.txt");
    const uid_t otherUser = unprivilegedId - 1;
    ASSERT_EQ(lchown((shared / "foreign.txt").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(lchown((shared / "own.txt").c_str(), unprivilegedId, unprivilegedId), 0);
    Snapshot expected = snapshot(folder.path());
    expected["mine.txt"] = fileEntry(newFileMode(), createR);
    Options options;
    options.unprivileged = true;
    expectRun(run(folder.path(), createR + "SAVE shared/foreign ;\nSAVE shared/own ;\n", options), 0,
              session({command("CREATE"), command("SAVE") + saveFailed("shared/foreign"), command("SAVE")}));
    EXPECT_EQ(snapshot(folder.path()), expected);
}

// A save killed while it writes a large database leaves either the old file
// or the new one, whole, and nothing else that OPEN could read (OPEN reads
// only NAME.txt files). The save is killed as soon as the folder shows it at
// work: a new file appears, or d.txt changes size.
TEST(FileFault, SaveKilledPartWay) {
    const std::string lines = repeated(repeated("K", 1'000'000) + "\n", 48);
    bool killedWhileSaving = false;
    for (int attempt = 0; attempt < 5 && !killedWhileSaving; ++attempt) {
        Folder folder;
        writeFile(folder / "d.txt", oldDatabase);
        bool killed = false;
        Options options;
        options.discardOutput = true;
        options.watch = [&](pid_t pid) {
            if (killed) return;
            std::error_code error;
            const auto size = fs::file_size(folder / "d.txt", error);
            if (entries(folder.path()).size() > 1 || error || size != oldDatabase.size()) {
                kill(pid, SIGKILL);
                killed = killedWhileSaving = true;
            }
        };
        const Result result = run(folder.path(), lines + "SAVE d ;\n", options);
        EXPECT_TRUE(killed ? !result.exited && result.status == SIGKILL : result.exited && result.status == 0);
        const std::string now = readFile(folder / "d.txt");
        EXPECT_TRUE(now == oldDatabase || now == lines) << "d.txt holds " << now.size() << " bytes, neither file";
        for (const auto& name : entries(folder.path())) {
            EXPECT_TRUE(name == "d.txt" || !name.ends_with(".txt")) << "OPEN could read " << name;
        }
    }
    // The folder is watched every 100 microseconds; a save may still finish first.
    if (!killedWhileSaving) GTEST_SKIP() << "every save finished before it could be killed";
}

struct OpenFault {
    const char* name;
    std::function<void(const Folder&)> prepare;
    bool unprivileged;
};

// Test names and failure messages show the case by its name.
void PrintTo(const OpenFault& value, std::ostream* out) { *out << value.name; }

class OpenFailure : public testing::TestWithParam<OpenFault> {};

// OPEN of a file it cannot read says so and replays nothing.
TEST_P(OpenFailure, Reports) {
    Folder folder;
    GetParam().prepare(folder);
    Options options;
    options.unprivileged = GetParam().unprivileged;
    expectRun(run(folder.path(), "OPEN d ;\nSHOW D ;\n", options), 0,
              session({command("OPEN") + openFailed("d"), command("SHOW") + shown("TEMP", {})}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFailure,
    testing::Values(OpenFault{"MissingFile", [](const Folder&) {}, false},
                    OpenFault{"Folder", [](const Folder& folder) { fs::create_directory(folder / "d.txt"); }, false},
                    // Neither would end: a FIFO without a writer, a device.
                    OpenFault{"Fifo", [](const Folder& folder) { mkfifo((folder / "d.txt").c_str(), 0666); }, false},
                    OpenFault{"LinkToADevice",
                              [](const Folder& folder) { fs::create_symlink("/dev/null", folder / "d.txt"); }, false},
                    OpenFault{"UnreadableFile",
                              [](const Folder& folder) {
                                  writeFile(folder / "d.txt", "CREATE TABLE D ( x INTEGER ) ;\n");
                                  fs::permissions(folder / "d.txt", fs::perms::none);
                              },
                              true}),
    [](const testing::TestParamInfo<OpenFault>& info) { return std::string(info.param.name); });

}  // namespace
