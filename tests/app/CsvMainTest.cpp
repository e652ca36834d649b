// reldb-csv against the real binaries. Each awkward CSV input goes the whole
// way: imported into a database file, opened and saved again by reldb, and
// exported back; the database lines, reldb's output, the saved file and the
// CSV that comes back are compared exactly. Every refusal gives its message
// and status and leaves no file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using printed::command;
using printed::prompt;

// Both programs come from macros set by the build. An empty converter path means that reldb-csv
// was not built, which SetUp turns into a skip, so run is not reached with an empty program name.
const std::string converter = RELDB_CSV_BINARY;

// What one finished program left behind. The status is the exit code, or 128 plus the signal
// number when a signal ended the program, so a crash cannot pass for one of the statuses 0, 1 or 2
// that the tests expect.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in the folder with the arguments and the standard input;
// its output is caught in files outside the folder.
Result run(const fs::path& folder, const std::string& program, const std::vector<std::string>& args,
           const std::string& input = {}) {
    // The name holds only the process id, so the runs of one test process share this folder one
    // after another, while test processes running side by side stay apart. As it lies outside the
    // test's folder, the listings by filesIn do not see it.
    const fs::path io = fs::temp_directory_path() / ("reldb-csv-io-" + std::to_string(getpid()));
    fs::create_directories(io);
    // The input is a file, not a pipe: the parent has nothing to feed while the child runs, and
    // neither side can block on a full pipe however large the input or output is.
    writeFile(io / "in", input);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((io / "in").c_str(), O_RDONLY);
        const int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The chain stops at the first step that fails, and the child then ends with 126 before
        // the program starts. The change of folder is what lets the tests pass plain names such as
        // t.csv and find the same names in messages.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(126);
        // argv[0] is the program's own path. The casts are needed because execv takes pointers to
        // non-const char; the strings belong to the caller and outlive the call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, since it does not return otherwise. _exit ends the child
        // at once, without running the test process's exit handlers or flushing its copied buffers
        // a second time.
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    // Members in braces are initialised from left to right, and both files are read here, before
    // the folder is removed below. A program killed by signal 11, for example, gives 128 + 11 =
    // 139.
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readFile(io / "out"), readFile(io / "err")};
    fs::remove_all(io);
    return result;
}

// The names of the files in the folder, sorted.
std::vector<std::string> filesIn(const fs::path& folder) {
    // Folders are listed as well as files, with paths relative to the folder: x/t.csv gives the
    // two entries x and x/t.csv. The sort is needed because directory iteration has no fixed
    // order, and the tests compare whole lists.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a folder of its own, in which both programs run, and removes it afterwards. The
// parameterised suites below derive from it, so they share the same helpers and the same skip.
class CsvTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves the test body out, but TearDown still runs, with folder_ still empty.
        if (converter.empty()) GTEST_SKIP() << "reldb-csv was not built (it needs libcsv-dev and libcli11-dev)";
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test holds a slash before the case name, which would make a
        // nested folder; it becomes an underscore.
        std::replace(name.begin(), name.end(), '/', '_');
        folder_ = fs::temp_directory_path() / ("reldb-csv-" + std::to_string(getpid()) + "-" + name);
        // A folder left by an earlier process that had the same id would otherwise add its files
        // to the listings.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The path is empty when SetUp skipped before choosing a folder, and then there is nothing
        // to remove.
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    Result csv(const std::vector<std::string>& args) const { return run(folder_, converter, args); }
    // reldb gets no arguments: its commands come on standard input, one per line, and the end of
    // the input ends the session.
    Result reldb(const std::string& input) const { return run(folder_, RELDB_BINARY, {}, input); }
    // Makes the folders on the way first, so a case can name a file such as x/t.csv directly.
    void put(const std::string& name, const std::string& bytes) const {
        fs::create_directories((folder_ / name).parent_path());
        writeFile(folder_ / name, bytes);
    }
    std::string file(const std::string& name) const { return readFile(folder_ / name); }

    fs::path folder_;
};

// --- the round trip ---

struct RoundTrip {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string csv;                // t.csv, the relation t
    // Used twice: for the first import, and again when the exported CSV is imported, except for a
    // delimiter option.
    std::vector<std::string> args;  // more import options
    std::string create;             // the CREATE TABLE line expected
    // Compared as a prefix of what follows the CREATE line, so the empty string matches whatever
    // is there, as HeaderOnly needs.
    std::string firstInsert;        // the first INSERT line expected ("" for none)
    // Not always the input: export writes commas and LF line ends, and quotes only the cells that
    // need it. So a;b comes back as a,b, and a quoted cell x;y comes back without its quotes.
    std::string exported;           // the CSV that comes back
    std::string warning;            // on standard error; "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. It keeps a failure message down to the case's name instead of the contents of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// Builds the whole line, so that a case lists only the values, quotes included, as the statement
// holds them.
std::string insert(const std::string& values) { return "INSERT INTO t VALUES FROM ( " + values + " ) ;\n"; }

// A column is INTEGER when all its cells are 32-bit integers, and otherwise VARCHAR of its longest
// cell, counted in characters: 太郎 gives VARCHAR(2). An empty cell makes a column VARCHAR, as does
// a column with no rows, with length 1. Quotes are doubled in CSV but not in statements: the field
// \"\"\"x\"\"\" is the cell \"x\", three characters, which the INSERT line wraps in one more pair.
// A replacement is made per character, so CR LF becomes ~~ and p, CR, LF, q takes four characters.
const std::vector<RoundTrip> roundTrips = {
    {"Plain",
     "id,name\n1,Ann\n2,Bo\n",
     {},
     "CREATE TABLE t ( id INTEGER , name VARCHAR(3) ) ;\n",
     insert("1 , \"Ann\""),
     "id,name\n1,Ann\n2,Bo\n",
     ""},
    {"QuotesInCells",
     "q\n\"\"\"x\"\"\"\n\"x\"\"y\"\n\"\"\"\"\n\"a\"\"\"\"\"\n",
     {},
     "CREATE TABLE t ( q VARCHAR(3) ) ;\n",
     insert("\"\"x\"\""),
     "q\n\"\"\"x\"\"\"\n\"x\"\"y\"\n\"\"\"\"\n\"a\"\"\"\"\"\n",
     ""},
    {"DelimitersInCells",
     "a,b\n\"1,2\",\"x,\"\n\",\",y\n",
     {},
     "CREATE TABLE t ( a VARCHAR(3) , b VARCHAR(2) ) ;\n",
     insert("\"1,2\" , \"x,\""),
     "a,b\n\"1,2\",\"x,\"\n\",\",y\n",
     ""},
    {"PunctuationCells",
     "a,b\n(,)\n;,\"\"\"(\"\n",
     {},
     "CREATE TABLE t ( a VARCHAR(1) , b VARCHAR(2) ) ;\n",
     insert("\"(\" , \")\""),
     "a,b\n(,)\n;,\"\"\"(\"\n",
     ""},
    {"LineBreaksReplaced",
     "a\n\"x\ny\"\n\"p\r\nq\"\n",
     {"-r", "~"},
     "CREATE TABLE t ( a VARCHAR(4) ) ;\n",
     insert("\"x~y\""),
     "a\nx~y\np~~q\n",
     ""},
    {"WhiteSpaceReplaced",
     "first name,city\nAnn Lee,New  York\n\tx,y\v\f\n",
     {"--replace-space", "_"},
     "CREATE TABLE t ( first_name VARCHAR(7) , city VARCHAR(9) ) ;\n",
     insert("\"Ann_Lee\" , \"New__York\""),
     "first_name,city\nAnn_Lee,New__York\n_x,y__\n",
     ""},
    {"EmptyCells",
     "a,b,c\n1,,x\n,2,\n",
     {},
     "CREATE TABLE t ( a VARCHAR(1) , b VARCHAR(1) , c VARCHAR(1) ) ;\n",
     insert("\"1\" , \"\" , \"x\""),
     "a,b,c\n1,,x\n,2,\n",
     ""},
    {"EmptyCellAlone", "a\n\"\"\nx\n", {}, "CREATE TABLE t ( a VARCHAR(1) ) ;\n", insert("\"\""), "a\n\"\"\nx\n", ""},
    {"NonAscii",
     "名前,ville\n太郎,Zürich\nÅ,€\n",
     {},
     "CREATE TABLE t ( 名前 VARCHAR(2) , ville VARCHAR(6) ) ;\n",
     insert("\"太郎\" , \"Zürich\""),
     "名前,ville\n太郎,Zürich\nÅ,€\n",
     ""},
    {"SignsAndLeadingZeros",
     "n\n+5\n-0\n007\n-012\n",
     {},
     "CREATE TABLE t ( n INTEGER ) ;\n",
     insert("+5"),
     "n\n+5\n-0\n007\n-012\n",
     ""},
    {"LeadingZerosAsText",
     "zip\n02134\n10001\n",
     {"-t", "zip=VARCHAR"},
     "CREATE TABLE t ( zip VARCHAR(5) ) ;\n",
     insert("\"02134\""),
     "zip\n02134\n10001\n",
     ""},
    {"Bounds32",
     "lo,hi\n-2147483648,2147483647\n",
     {},
     "CREATE TABLE t ( lo INTEGER , hi INTEGER ) ;\n",
     insert("-2147483648 , 2147483647"),
     "lo,hi\n-2147483648,2147483647\n",
     ""},
    {"PastBounds32",
     "lo,hi\n-2147483649,2147483648\n",
     {},
     "CREATE TABLE t ( lo VARCHAR(11) , hi VARCHAR(10) ) ;\n",
     insert("\"-2147483649\" , \"2147483648\""),
     "lo,hi\n-2147483649,2147483648\n",
     ""},
    {"NotQuiteNumbers",
     "a,b,c\n+,1.5,1e3\n",
     {},
     "CREATE TABLE t ( a VARCHAR(1) , b VARCHAR(3) , c VARCHAR(3) ) ;\n",
     insert("\"+\" , \"1.5\" , \"1e3\""),
     "a,b,c\n+,1.5,1e3\n",
     ""},
    {"DuplicateNames",
     "a,b,a\n1,2,3\n",
     {},
     "CREATE TABLE t ( a INTEGER , b INTEGER , a INTEGER ) ;\n",
     insert("1 , 2 , 3"),
     "a,b,a\n1,2,3\n",
     "reldb-csv: warning: t.csv: line 1, column 3: the name a is also that of column 1, which lookups by the name "
     "find\n"},
    {"OddNames",
     "\"a\"\"b\",<-,x.y,PRIMARY\n1,2,3,4\n",
     {},
     "CREATE TABLE t ( a\"b INTEGER , <- INTEGER , x.y INTEGER , PRIMARY INTEGER ) ;\n",
     insert("1 , 2 , 3 , 4"),
     "\"a\"\"b\",<-,x.y,PRIMARY\n1,2,3,4\n",
     ""},
    {"CrlfAndByteOrderMark",
     "\xEF\xBB\xBF"
     "a,b\r\n1,x\r\n2,y",
     {},
     "CREATE TABLE t ( a INTEGER , b VARCHAR(1) ) ;\n",
     insert("1 , \"x\""),
     "a,b\n1,x\n2,y\n",
     ""},
    {"LoneCarriageReturns", "a\r1\r2\r", {}, "CREATE TABLE t ( a INTEGER ) ;\n", insert("1"), "a\n1\n2\n", ""},
    {"BlankLinesSkipped", "a\n\n1\n\n\n2\n", {}, "CREATE TABLE t ( a INTEGER ) ;\n", insert("1"), "a\n1\n2\n", ""},
    {"TabDelimited",
     "a\tb\n1\tx,y\n",
     {"-d", "tab"},
     "CREATE TABLE t ( a INTEGER , b VARCHAR(3) ) ;\n",
     insert("1 , \"x,y\""),
     "a,b\n1,\"x,y\"\n",
     ""},
    {"SemicolonDelimited",
     "a;b\n1;\"x;y\"\n",
     {"-d", ";"},
     "CREATE TABLE t ( a INTEGER , b VARCHAR(3) ) ;\n",
     insert("1 , \"x;y\""),
     "a,b\n1,x;y\n",
     ""},
    {"LongCell",
     "a,b\n" + std::string(100000, 'x') + ",\"" + std::string(70000, ',') + "\"\n",
     {},
     "CREATE TABLE t ( a VARCHAR(100000) , b VARCHAR(70000) ) ;\n",
     insert("\"" + std::string(100000, 'x') + "\" , \"" + std::string(70000, ',') + "\""),
     "a,b\n" + std::string(100000, 'x') + ",\"" + std::string(70000, ',') + "\"\n",
     ""},
    {"HeaderOnly", "a,b\n", {}, "CREATE TABLE t ( a VARCHAR(1) , b VARCHAR(1) ) ;\n", "", "a,b\n", ""},
    {"TypesAndKeys",
     "id,code,name\n1,7,x\n2,8,yy\n",
     {"-k", "id", "-k", "code", "-t", "code=VARCHAR(4)"},
     "CREATE TABLE t ( id INTEGER , code VARCHAR(4) , name VARCHAR(2) ) PRIMARY KEY ( id , code ) ;\n",
     insert("1 , \"7\" , \"x\""),
     "id,code,name\n1,7,x\n2,8,yy\n",
     ""},
};

// Binds the fixture to the table above; the test reads its row through GetParam.
class CsvRoundTrip : public CsvTest, public testing::WithParamInterface<RoundTrip> {};

// Follows one CSV through five runs: import, open and save in reldb, export, and import again.
// Each stage takes the file that the previous one wrote, so a cell changed at one point shows up
// in the comparison right after it.
TEST_P(CsvRoundTrip, ImportOpenSaveExportGivesTheCellsBack) {
    const RoundTrip& c = GetParam();
    put("t.csv", c.csv);
    std::vector<std::string> args{"import", "t.csv", "-o", "db.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result imported = csv(args);
    // Fatal, because the later steps would only repeat the failure without a database file.
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.err, c.warning);

    const std::string database = file("db.txt");
    // Must hold before the next line cuts off the CREATE line by its length; a shorter text would
    // make substr throw.
    ASSERT_TRUE(database.starts_with(c.create)) << database;
    const std::string rest = database.substr(c.create.size());
    EXPECT_TRUE(rest.starts_with(c.firstInsert)) << database;
    // No statement can carry a line break inside a cell, so each newline after the CREATE line
    // ends one INSERT line, and the count is the number of rows.
    const auto rows = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));

    // reldb opens it without a single message beyond its command headers, and
    // saves the same lines again.
    std::string expected = prompt + command("OPEN") + command("CREATE");
    // One command header is expected per INSERT line, so an added message or a row turned down
    // makes the output differ.
    for (std::size_t i = 0; i < rows; ++i)
        expected += command("INSERT");
    // The prompt appears once before each of the two commands and a last time when reldb meets the
    // end of its input.
    expected += prompt + command("SAVE") + prompt;
    const Result opened = reldb("OPEN db ;\nSAVE again ;\n");
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out, expected);
    // The saved text must equal what import wrote byte for byte, so import has to write statements
    // in the very form that SAVE does.
    EXPECT_EQ(file("again.txt"), database);

    // Exports the file that reldb saved, not the one import wrote, so the cells compared below
    // have passed through both programs.
    const Result exported = csv({"export", "again.txt", "t"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out, c.exported);

    // What export writes imports to the same database.
    put("back.csv", exported.out);
    // The relation is otherwise named after the file and would be called back, which would change
    // each line of the database.
    std::vector<std::string> again{"import", "back.csv", "-n", "t", "-o", "back.txt"};
    again.insert(again.end(), c.args.begin(), c.args.end());
    // Export wrote commas, so the delimiter option must go; the others stay, since without
    // zip=VARCHAR the cell 02134 would become an INTEGER. The test looks at the first option only
    // and drops the last two words of the list, so a case with -d must have it as its sole option.
    if (c.args.size() >= 2 && c.args[0] == "-d") again.erase(again.end() - 2, again.end());
    ASSERT_EQ(csv(again).status, 0);
    EXPECT_EQ(file("back.txt"), database);
}

// The case name serves as the test name, so a single case can be picked with a filter, for
// instance one ending in /Plain.
INSTANTIATE_TEST_SUITE_P(Cases, CsvRoundTrip, testing::ValuesIn(roundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// --- refusals ---

struct Refusal {
    // Also the test's name, and compared with SecondFileRefused in the test body, so renaming that
    // case changes what it checks.
    std::string name;
    // File names, which may include folders, and their bytes. An empty map is a valid case:
    // MissingFile and StandardInputWithoutName need no input file.
    std::map<std::string, std::string> files;
    // A case that gives its own -o keeps it, and the test then adds none.
    std::vector<std::string> args;  // after "import"; "-o db.txt" is added
    // In these tables 1 means that a file or its contents were refused, and 2 that the command
    // line itself was wrong. The messages of status 2 end with usageHint.
    int status;
    std::string message;  // the whole of standard error
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Begins with the newline that ends the message line, so the messages it is added to have none of
// their own. It must be defined before the tables below, which use it while they are being built.
const std::string usageHint = "\nRun with --help for more information.\n";

const std::vector<Refusal> refusals = {
    {"BlankInCell",
     {{"t.csv", "a,b\n1,x\n2,New York\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 3, column 2 (b): the cell holds a blank, which a statement cannot carry; "
     "--replace-space TEXT replaces each white-space character\n"},
    {"TabInCell",
     {{"t.csv", "a\n\"x\ty\"\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (a): the cell holds a tab, which a statement cannot carry; "
     "--replace-space TEXT replaces each white-space character\n"},
    {"LineBreakInCell",
     {{"t.csv", "a,b\n1,\"x\n\ny\"\n2,\"p\r\nq\"\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 2, column 2 (b): the cell holds a line break, which a statement cannot carry; "
     "--replace-space TEXT replaces each white-space character\n"},
    {"LineAfterMultiLineRows",
     {{"t.csv", "a,b\r\n\"p\r\nq\",2\r\n\"x\n\n\",5\r\n3,x\r\n"}},
     {"t.csv", "-r", "_", "-t", "b=INTEGER"},
     1,
     "reldb-csv: t.csv: line 7, column 2 (b): the cell is not a 32-bit integer, as the type INTEGER needs\n"},
    {"LineAfterLoneCarriageReturns",
     {{"t.csv", "a\r1\r\r2 3\r"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 4, column 1 (a): the cell holds a blank, which a statement cannot carry; "
     "--replace-space TEXT replaces each white-space character\n"},
    {"EmptyHeaderName",
     {{"t.csv", "a,,c\n1,2,3\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 2: the header name is empty, and a name must be one token of a statement\n"},
    {"BlankInHeaderName",
     {{"t.csv", "id,first name\n1,x\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 2: the header name holds white space, and a name must be one token of a "
     "statement; --replace-space TEXT replaces each white-space character\n"},
    {"OpenParenthesisName",
     {{"t.csv", "a,(\n1,2\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 2: the header name is the punctuation token (, and a name must be one token "
     "of a statement\n"},
    {"CloseParenthesisName",
     {{"t.csv", ")\n1\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 1: the header name is the punctuation token ), and a name must be one token "
     "of a statement\n"},
    {"CommaName",
     {{"t.csv", "a,\",\"\n1,2\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 2: the header name is the punctuation token ,, and a name must be one token "
     "of a statement\n"},
    {"SemicolonName",
     {{"t.csv", "a,;\n1,2\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 1, column 2: the header name is the punctuation token ;, and a name must be one token "
     "of a statement\n"},
    {"UnclosedQuote",
     {{"t.csv", "a,b\n1,x\n2,\"y\n3,z\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 3, column 2: malformed CSV: a quoted field is not closed\n"},
    {"QuoteInUnquotedField",
     {{"t.csv", "a,b\n1,x\"y\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 2, column 2: malformed CSV: a double quote inside an unquoted field, or text after a "
     "closing quote\n"},
    {"TextAfterClosingQuote",
     {{"t.csv", "a,b\n1,\"x\"y\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 2, column 2: malformed CSV: a double quote inside an unquoted field, or text after a "
     "closing quote\n"},
    {"TooManyFields",
     {{"t.csv", "a,b\n1,2\n3,4,5\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 3, column 3: the row has 3 fields, the header 2\n"},
    {"TooFewFields",
     {{"t.csv", "a,b\n\"1\n\"\n"}},
     {"t.csv", "-r", "_"},
     1,
     "reldb-csv: t.csv: line 2, column 2: the row has 1 fields, the header 2; --pad fills short rows with empty "
     "cells\n"},
    {"EmptyFile",
     {{"t.csv", ""}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: has no header row, and the header names the columns\n"},
    {"MissingFile", {}, {"t.csv"}, 1, "reldb-csv: t.csv: cannot be read: No such file or directory\n"},
    {"ForcedIntegerNotANumber",
     {{"t.csv", "n\n1\nx\n"}},
     {"t.csv", "-t", "n=INTEGER"},
     1,
     "reldb-csv: t.csv: line 3, column 1 (n): the cell is not a 32-bit integer, as the type INTEGER needs\n"},
    {"ForcedIntegerEmpty",
     {{"t.csv", "n,m\n1,\n"}},
     {"t.csv", "-t", "m=INTEGER"},
     1,
     "reldb-csv: t.csv: line 2, column 2 (m): the cell is empty, and an INTEGER value cannot be\n"},
    {"ForcedLengthTooShort",
     {{"t.csv", "s\nabc\n"}},
     {"t.csv", "-t", "s=VARCHAR(2)"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (s): the cell is longer than VARCHAR(2)\n"},
    {"FileNameWithBlank",
     {{"my data.csv", "a\n1\n"}},
     {"my data.csv"},
     1,
     "reldb-csv: my data.csv: the relation name taken from the file name holds white space; give one with -n\n"},
    {"SameRelationTwice",
     {{"x/t.csv", "a\n1\n"}, {"y/t.csv", "a\n1\n"}},
     {"x/t.csv", "y/t.csv"},
     1,
     "reldb-csv: y/t.csv: the relation name t is also that of x/t.csv; give another with -n\n"},
    {"SecondFileRefused",
     {{"a.csv", "a\n1\n"}, {"b.csv", "b\n1 2\n"}},
     {"a.csv", "b.csv"},
     1,
     "reldb-csv: b.csv: line 2, column 1 (b): the cell holds a blank, which a statement cannot carry; "
     "--replace-space TEXT replaces each white-space character\n"},
    {"OutputNotTxt",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-o", "db"},
     2,
     "reldb-csv: the database file db must end in .txt, since OPEN adds .txt to the name it is given" + usageHint},
    {"TypeOfNoColumn",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-t", "b=INTEGER"},
     2,
     "reldb-csv: the type is given for b, which no file has" + usageHint},
    {"KeyOfNoColumn",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-k", "b"},
     2,
     "reldb-csv: the key b is a column of no file" + usageHint},
    {"BadType",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-t", "a=TEXT"},
     2,
     "reldb-csv: the type a=TEXT is not COLUMN=INTEGER, COLUMN=VARCHAR or COLUMN=VARCHAR(N)" + usageHint},
    {"BadDelimiter",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-d", "::"},
     2,
     "reldb-csv: the delimiter :: is not one character (or tab, semicolon)" + usageHint},
    {"BlankReplacement",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-r", " "},
     2,
     "reldb-csv: the replacement for white space holds white space itself" + usageHint},
    {"BadName",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-n", ","},
     2,
     "reldb-csv: the relation name , given with -n is the punctuation token ," + usageHint},
    {"StandardInputWithoutName",
     {},
     {"-"},
     2,
     "reldb-csv: standard input (-) has no file name to name its relation: give one with -n" + usageHint},
    {"MoreNamesThanFiles",
     {{"t.csv", "a\n1\n"}},
     {"t.csv", "-n", "x", "-n", "y"},
     2,
     "reldb-csv: more names (-n) than CSV files" + usageHint},
};

// Shared by two tables: the one above and the later one for dates, decimals and padding.
class CsvRefusal : public CsvTest, public testing::WithParamInterface<Refusal> {};

// Nothing is written: no database file, no temporary beside it, and a
// database file that was there keeps its bytes.
TEST_P(CsvRefusal, GivesItsMessageAndWritesNothing) {
    const Refusal& c = GetParam();
    for (const auto& [name, bytes] : c.files)
        put(name, bytes);
    // Stands for a database the user already has. It is present in each case, so it is also in the
    // listing taken next.
    put("old.txt", "CREATE TABLE old ( a INTEGER ) ;\n");
    // Taken after all inputs are in place and before the program runs, so a difference afterwards
    // can only come from the run.
    const std::vector<std::string> before = filesIn(folder_);
    std::vector<std::string> args{"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // OutputNotTxt brings its own -o; the other cases get a valid output name, so the refusal has
    // to come from what the case is about.
    if (std::find(c.args.begin(), c.args.end(), "-o") == c.args.end()) {
        args.push_back("-o");
        // In SecondFileRefused the first CSV is good and the second is not, with an existing
        // database as the target. Its bytes must survive, which fails if the output is replaced
        // before each input has been checked.
        args.push_back(c.name == "SecondFileRefused" ? "old.txt" : "db.txt");
    }
    const Result result = csv(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
    // Compares names only, which shows a leftover temporary or a db.txt; the next line checks the
    // bytes of the one file that could have been replaced.
    EXPECT_EQ(filesIn(folder_), before);
    EXPECT_EQ(file("old.txt"), "CREATE TABLE old ( a INTEGER ) ;\n");
}

// The prefix Cases keeps these tests apart from the second set, named Formats, that runs through
// the same test body.
INSTANTIATE_TEST_SUITE_P(Cases, CsvRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The file is read in blocks: a line end that a block boundary splits (CR at
// the end of one block, LF at the start of the next) still counts once, so the
// line named in a message is right after it.
TEST_F(CsvTest, LinesAreCountedAcrossReadBlocks) {
    // The boundary that the offsets below are worked out from. If the reader's block size changes,
    // this number must follow, or the line ends no longer fall on a boundary.
    const std::size_t block = 1 << 16;
    for (const std::string lineEnd : {"\r\n", "\r", "\n"}) {
        // With CR LF, shift 0 puts the CR at offset 65535 and the LF at 65536, one on each side of
        // the boundary. Shift 1 ends the pair exactly at the boundary, shift 2 leaves one byte of
        // the next row before it, and shift 3 splits the line end of that next row.
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string text = "a" + lineEnd;
            // Counts the header; from here on each added row adds one, so the value is always the
            // number of the last line written.
            std::size_t lines = 1;
            // Rows of "x" and padding, so that the last byte of the first block
            // falls at each place of a line end in turn.
            while (text.size() + 40 < block + 1 - shift) {
                // A row adds at most 32 bytes and the loop runs only while more than 40 are left,
                // so at least 9 remain at the end. The subtraction below, which is unsigned,
                // therefore cannot wrap.
                text += std::string(30, 'x') + lineEnd;
                ++lines;
            }
            // Fills the text up to exactly block + 1 - shift bytes, line end included.
            text += std::string(block + 1 - shift - text.size() - lineEnd.size(), 'y') + lineEnd;
            ++lines;
            // Rows after the boundary, so that a line end counted twice or lost there has already
            // changed the count when the bad row is reached.
            for (int i = 0; i < 3; ++i) {
                text += "z" + lineEnd;
                ++lines;
            }
            // The blank makes import refuse this row, and the refusal names the line, which is how
            // the test sees the reader's count.
            text += "p q" + lineEnd;
            ++lines;
            put("t.csv", text);
            const Result result = csv({"import", "t.csv"});
            EXPECT_EQ(result.status, 1);
            // Only the beginning is compared, since the position is what matters here. The line
            // end is printed in escaped form on failure, because CR and LF would not be readable.
            EXPECT_TRUE(result.err.starts_with("reldb-csv: t.csv: line " + std::to_string(lines) + ", column 1 (a):"))
                << testing::PrintToString(lineEnd) << " " << shift << ": " << result.err;
        }
    }
}

// --- export ---

const std::string database =
    "CREATE TABLE R ( a INTEGER , b VARCHAR(4) ) ;\n"
    "INSERT INTO R VALUES FROM ( 1 , \"x,y\" ) ;\n"
    "INSERT INTO R VALUES FROM ( 2 , \"q\"\"\" ) ;\n"
    "a line that the console turns down\n"
    "CREATE TABLE R ( c INTEGER ) ;\n"
    "INSERT INTO R VALUES FROM ( 3 , \"z\" ) ;\n"
    "S <- select ( a == \"1\" ) R ;\n"
    "CREATE TABLE E ( ) ;\n";

// The value of "q""" runs to its last quote: q"".
const std::string csvR = "a,b\n1,\"x,y\"\n2,\"q\"\"\"\"\"\n3,z\n";
// The relation S holds the one row of R whose a is 1. Its cell keeps the quotes because it holds
// the delimiter.
const std::string csvS = "a,b\n1,\"x,y\"\n";

// The console's messages (a line turned down, a row of the wrong width for the
// second R) stay out of the CSV, and a shared name exports the first relation.
TEST_F(CsvTest, ExportWritesTheRelationThatLookupsFind) {
    put("db.txt", database);
    // Export takes the database with or without .txt, as long as the file with the ending exists.
    for (const char* name : {"db.txt", "db"}) {
        const Result result = csv({"export", name, "R"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The row with 3 was inserted after the second CREATE TABLE R, yet belongs to the first R,
        // since an INSERT looks its relation up by name as well.
        EXPECT_EQ(result.out, csvR);
    }
    const Result semicolons = csv({"export", "db.txt", "S", "-d", ";"});
    // Quoting follows the delimiter in use: x,y needs no quotes once fields are separated by
    // semicolons.
    EXPECT_EQ(semicolons.out, "a;b\n1;x,y\n");
}

TEST_F(CsvTest, ExportWritesOneFilePerRelationIntoTheFolder) {
    put("db.txt", database);
    // S is asked for twice and must still give one file. The folder some does not exist yet, so
    // export has to make it.
    const Result some = csv({"export", "db.txt", "S", "R", "S", "-o", "some"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(some.out + some.err, "");
    EXPECT_EQ(filesIn(folder_ / "some"), (std::vector<std::string>{"R.csv", "S.csv"}));
    EXPECT_EQ(file("some/R.csv"), csvR);
    EXPECT_EQ(file("some/S.csv"), csvS);

    // An output file from before, which export must replace in full.
    put("all/R.csv", "old\n");
    const Result all = csv({"export", "db.txt", "-o", "all"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Without names each relation is written. The two relations called R share one file name, and
    // R.csv holds the first of them, as the next check shows.
    EXPECT_EQ(filesIn(folder_ / "all"), (std::vector<std::string>{"E.csv", "R.csv", "S.csv"}));
    EXPECT_EQ(file("all/R.csv"), csvR);
    // E has no columns, so its header is an empty line and no rows follow.
    EXPECT_EQ(file("all/E.csv"), "\n");
}

// One refused export. The database text is always stored as db.txt, and the arguments follow the
// words export db.txt.
struct ExportRefusal {
    std::string name;
    std::string database;  // db.txt
    std::vector<std::string> args;
    // The converter's status, which can differ from the console's status quoted in the message:
    // ExitLine quotes 0 and still expects 1 here.
    int status;
    std::string message;
};

void PrintTo(const ExportRefusal& c, std::ostream* os) { *os << c.name; }

const std::string createR = "CREATE TABLE R ( a INTEGER ) ;\nINSERT INTO R VALUES FROM ( 1 ) ;\n";

const std::vector<ExportRefusal> exportRefusals = {
    {"NoSuchRelation", createR, {"R", "T", "-o", "out"}, 1, "reldb-csv: db.txt: holds no relation named T\n"},
    {"FatalLine",
     createR + "not a statement ;\nCREATE TABLE S ( b INTEGER ) ;\n",
     {"-o", "out"},
     1,
     "reldb-csv: db.txt: line 3: this line ends the console's run (status 1: \"Not a valid command or query.\"), "
     "so reldb cannot open the database\n"},
    // Only the messages of the line that ends the run, not those of the lines before it.
    {"FatalLineAfterMessages",
     createR + "no semicolon\nINSERT INTO T VALUES FROM ( 1 ) ;\nnot a statement ;\n",
     {"R"},
     1,
     "reldb-csv: db.txt: line 5: this line ends the console's run (status 1: \"Not a valid command or query.\"), "
     "so reldb cannot open the database\n"},
    {"FatalInsert",
     createR + "INSERT INTO R VALUES FROM ( \"x\" ) ;\n",
     {"R"},
     1,
     "reldb-csv: db.txt: line 3: this line ends the console's run (status 1: \"Incorrect type matching. Tried to "
     "insert string. The values should be: INTEGER\"), so reldb cannot open the database\n"},
    {"ExitLine",
     createR + "EXIT ;\n",
     {"R"},
     1,
     "reldb-csv: db.txt: line 3: this line ends the console's run (status 0: \"\"), so reldb cannot open the "
     "database\n"},
    {"NameNotAFileName",
     "CREATE TABLE a/b ( x INTEGER ) ;\n",
     {"-o", "out"},
     1,
     "reldb-csv: db.txt: the relation name a/b cannot be a file name\n"},
    {"SeveralWithoutFolder",
     createR,
     {"R", "R"},
     2,
     "reldb-csv: several relations, or all of them, need -o DIR: one NAME.csv each" + usageHint},
    {"AllWithoutFolder",
     createR,
     {},
     2,
     "reldb-csv: several relations, or all of them, need -o DIR: one NAME.csv each" + usageHint},
    // Export writes nothing but its CSV files: it runs no SAVE, and opens no
    // file outside the database's folder.
    {"SaveLine",
     createR + " SAVE sidefx ;\n",
     {"R"},
     1,
     "reldb-csv: db.txt: line 3: this line is a SAVE, which would write a file, so the database cannot be "
     "exported\n"},
    {"OpenOutsideTheFolder",
     createR + "OPEN ../outside ;\n",
     {"R"},
     1,
     "reldb-csv: db.txt: line 3: this line opens ../outside.txt, which is outside the database's folder, so the "
     "database cannot be exported\n"},
};

class CsvExportRefusal : public CsvTest, public testing::WithParamInterface<ExportRefusal> {};

// The same check as for refused imports, except that the output folder may already have been made.
TEST_P(CsvExportRefusal, GivesItsMessageAndWritesNothing) {
    const ExportRefusal& c = GetParam();
    put("db.txt", c.database);
    std::vector<std::string> args{"export", "db.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = csv(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
    // The listing goes into subfolders, so an entry out with nothing after it means that the
    // folder is empty. A CSV file written before the refusal would appear as out/R.csv and match
    // neither list.
    const std::vector<std::string> left = filesIn(folder_);
    EXPECT_TRUE(left == std::vector<std::string>{"db.txt"} || left == (std::vector<std::string>{"db.txt", "out"}))
        << testing::PrintToString(left);
}

// Runs the table above; a second table with --date and --scale cases is added to the same suite
// near the end.
INSTANTIATE_TEST_SUITE_P(Cases, CsvExportRefusal, testing::ValuesIn(exportRefusals),
                         [](const testing::TestParamInfo<ExportRefusal>& info) { return info.param.name; });

// A SAVE in a file that the database opens is found before anything runs.
TEST_F(CsvTest, ExportRefusesASaveInAnOpenedFile) {
    // db.txt itself has no SAVE; it is reached only through the OPEN on its third line.
    put("db.txt", createR + "OPEN inner ;\n");
    put("inner.txt", " SAVE sidefx ;\n");
    const Result result = csv({"export", "db.txt", "R"});
    // The message names inner.txt and the line within it, not the OPEN line that led there.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "reldb-csv: inner.txt: line 1: this line is a SAVE, which would write a file, so the database cannot "
              "be exported\n");
    // No sidefx.txt may appear, so the SAVE was not carried out before it was refused.
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"db.txt", "inner.txt"}));
}

// Line ends of one kind in the first block and of another after it.
TEST_F(CsvTest, LinesAreCountedWhenTheLineEndsChange) {
    std::string text = "a\n";
    std::size_t lines = 1;
    // Fills two blocks of 64 KiB with LF lines before the other kinds of line end appear.
    while (text.size() < (std::size_t{1} << 17)) {
        text += std::string(30, 'x') + "\n";
        ++lines;
    }
    // Four rows that end in CR, CR LF, CR and CR. Counting the CR LF as two lines, or missing a
    // lone CR, would make the reported number differ from the expected one.
    text += "z\rz\r\nz\rp q\r";
    lines += 4;
    put("t.csv", text);
    const Result result = csv({"import", "t.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("reldb-csv: t.csv: line " + std::to_string(lines) + ", column 1 (a):"))
        << result.err;
}

// The SAVE is found after any white space, and where its line begins on
// either side of a 64 KiB boundary, as the file is read in blocks.
TEST_F(CsvTest, ExportFindsASaveWhereverItsLineBegins) {
    const std::size_t block = std::size_t{1} << 16;
    // The second choice puts each other white-space character before the SAVE. The CR among them
    // does not start a new line in a database file, so the expected line stays 4 for both.
    for (const std::string blanks : {"", " \t\v\f\r"}) {
        for (std::size_t shift = 0; shift < 6; ++shift) {
            // Places the S of SAVE at offset block - 3 + shift: the padding, its newline, the
            // blanks and createR take up all the bytes before it. Shift 0 leaves SAV in the first
            // block and E in the second, shift 3 starts the word exactly on the boundary, and
            // shift 5 starts it two bytes after.
            const std::size_t padding = block - 3 + shift - createR.size() - 1 - blanks.size();
            put("db.txt", createR + std::string(padding, 'x') + "\n" + blanks + "SAVE sidefx ;\n");
            // The refusal is what shows that the word was found; if it were missed, the export
            // would go on and the status would differ.
            const Result result = csv({"export", "db.txt", "R"});
            EXPECT_EQ(result.status, 1) << shift;
            EXPECT_EQ(result.err,
                      "reldb-csv: db.txt: line 4: this line is a SAVE, which would write a file, so the database "
                      "cannot be exported\n")
                << shift;
        }
    }
}

// A FIFO, or a database that opens one, is not waited on.
TEST_F(CsvTest, ExportRefusesAFifo) {
    // No process ever opens the other end, so an ordinary blocking open for reading would wait
    // without end and hang the test.
    ASSERT_EQ(mkfifo((folder_ / "fifo.txt").c_str(), 0666), 0);
    put("db.txt", createR + "OPEN fifo ;\n");
    // Named directly, the FIFO is the database itself, so the export has nothing to read and
    // refuses.
    EXPECT_EQ(csv({"export", "fifo.txt", "R"}).err, "reldb-csv: fifo.txt: cannot be read\n");
    const Result opener = csv({"export", "db.txt", "R"});
    // When only an OPEN line names the FIFO, that line fails like one for an unreadable file and
    // the export goes on with the relations it has.
    EXPECT_EQ(opener.status, 0);
    EXPECT_EQ(opener.out, "a\n1\n");
}

TEST_F(CsvTest, ExportOfAMissingDatabaseIsRefused) {
    EXPECT_EQ(csv({"export", "none.txt", "R"}).err, "reldb-csv: none.txt: cannot be read\n");
    // Without the ending, and with no such database beside it, the name itself is at fault, so the
    // status is that of a usage error.
    const Result bare = csv({"export", "none", "R"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err,
              "reldb-csv: the database file none does not end in .txt, and OPEN reads only such files" + usageHint);
}

// --- the files that -o replaces ---

// Where the output of an import of t.csv (to db.txt) or of an export of db.txt's
// R (to out/R.csv) goes, as a user that permissions stop.
struct OutputTarget {
    // One arrangement of the output path. The test's name comes from here, so it must be unique
    // and without punctuation other than underscores.
    std::string name;
    // Chooses the command: true exports R to out/R.csv, false imports t.csv to db.txt. It also
    // decides which of the two output paths prepare should set up.
    bool exports;
    std::function<void(const fs::path&)> prepare;  // the folder, which the user may write
    std::string written;                           // the file that gets the output, in the folder; "" when refused
    std::string message;                           // standard error
};

void PrintTo(const OutputTarget& c, std::ostream* os) { *os << c.name; }

// What an import of the CSV with header a and the single row 1 writes, and so the expected
// contents of the target file.
const std::string importedT = "CREATE TABLE t ( a INTEGER ) ;\nINSERT INTO t VALUES FROM ( 1 ) ;\n";

// Sets the mode in a separate step because the umask cuts down the mode a folder is created with.
// It returns the folder so that a path inside it can be built in the same expression, after the
// folder exists.
fs::path writableFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    return folder;
}

// Mode 0606, with nothing for the group. Others may write, so the unprivileged user can, and the
// pattern differs from the 0644 that a new file gets under the common umask 022, so a lost mode
// shows.
const fs::perms ownerAndOthers =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write;

// mkfifo applies the umask, so the mode is set again. Without write access the refusal could be
// for the permissions instead of for the kind of file that the cases are about.
void writableFifo(const fs::path& path) {
    mkfifo(path.c_str(), 0666);
    fs::permissions(path, ownerAndOthers);
}

// For import cases db.txt does not exist until prepare makes it; for export cases it holds the
// database and the target lies in out. Refusals name the path given on the command line, not the
// file a link leads to: ReadOnlyFileBehindLink reports db.txt.
const std::vector<OutputTarget> outputTargets = {
    {"NewFile", false, [](const fs::path&) {}, "db.txt", ""},
    {"ModeKept", false, [](const fs::path& f) { fileWithMode(f / "db.txt", "old\n", ownerAndOthers); }, "db.txt", ""},
    // The link stays a link; the file it names, in its own folder, gets the output.
    {"Link", false,
     [](const fs::path& f) {
         // The store folder is writable as well, so the output can be put in place there and not
         // just in the folder of the link.
         fileWithMode(writableFolder(f / "store") / "real.txt", "old\n", fs::perms::all);
         // A relative link is resolved from the folder that holds it, so db.txt leads to
         // store/real.txt below the test's folder.
         fs::create_symlink("store/real.txt", f / "db.txt");
     },
     "store/real.txt", ""},
    {"DanglingLink", false,
     [](const fs::path& f) {
         // Only the folder is made. The file the link names is missing, and the import has to
         // create it there without replacing the link.
         writableFolder(f / "store");
         fs::create_symlink("store/new.txt", f / "db.txt");
     },
     "store/new.txt", ""},
    // The folder would let the file be replaced; the file's own mode says no.
    {"ReadOnlyFile", false, [](const fs::path& f) { fileWithMode(f / "db.txt", "old\n", readOnly); }, "",
     "reldb-csv: db.txt: cannot be written: Permission denied\n"},
    {"ReadOnlyFileBehindLink", false,
     [](const fs::path& f) {
         // The folder allows entries to be replaced and only the file's mode forbids writing, so
         // following the link must include a check of the file at its end.
         fileWithMode(writableFolder(f / "store") / "real.txt", "old\n", readOnly);
         fs::create_symlink("store/real.txt", f / "db.txt");
     },
     "", "reldb-csv: db.txt: cannot be written: Permission denied\n"},
    {"Folder", false, [](const fs::path& f) { writableFolder(f / "db.txt"); }, "",
     "reldb-csv: db.txt: cannot be written: Is a directory\n"},
    {"LinkLoop", false,
     [](const fs::path& f) {
         // Each link names the other, so the path never resolves and the system reports a loop.
         fs::create_symlink("e.txt", f / "db.txt");
         fs::create_symlink("db.txt", f / "e.txt");
     },
     "", "reldb-csv: db.txt: cannot be written: Too many levels of symbolic links\n"},
    // A FIFO or a device would be replaced by a file.
    {"Fifo", false, [](const fs::path& f) { writableFifo(f / "db.txt"); }, "",
     "reldb-csv: db.txt: cannot be written: not a regular file\n"},
    {"ExportFifo", true, [](const fs::path& f) { writableFifo(f / "out/R.csv"); }, "",
     "reldb-csv: out/R.csv: cannot be written: not a regular file\n"},
    {"ExportModeKept", true, [](const fs::path& f) { fileWithMode(f / "out/R.csv", "old\n", ownerAndOthers); },
     "out/R.csv", ""},
    {"ExportLink", true,
     [](const fs::path& f) {
         fileWithMode(writableFolder(f / "store") / "R.csv", "old\n", fs::perms::all);
         // The link lies in out, so its target needs the step up to reach store beside it.
         fs::create_symlink("../store/R.csv", f / "out/R.csv");
     },
     "store/R.csv", ""},
    {"ExportReadOnlyFile", true, [](const fs::path& f) { fileWithMode(f / "out/R.csv", "old\n", readOnly); }, "",
     "reldb-csv: out/R.csv: cannot be written: Permission denied\n"},
};

// Uses the runner helpers instead of csv, because the program has to run as another user.
class CsvOutputTarget : public CsvTest, public testing::WithParamInterface<OutputTarget> {};

// -o writes only the file it names, following links, and changes nothing else:
// links stay links, a replaced file keeps its mode, a file the user may not
// write is refused and kept, and no entry is added, changed or removed.
TEST_P(CsvOutputTarget, WritesOnlyTheNamedFile) {
    // The read-only cases mean nothing for root, whom file modes do not stop, so the test needs a
    // user without that power.
    if (!runner::unprivilegedRunsPossible()) GTEST_SKIP() << "cannot run as an unprivileged user";
    const OutputTarget& c = GetParam();
    writableFolder(folder_);
    // Made for imports too, and before the snapshot, so it belongs to the expected state in both
    // kinds of case.
    writableFolder(folder_ / "out");
    put("t.csv", "a\n1\n");
    if (c.exports) put("db.txt", database);
    // Has to come after the inputs and the out folder, which some cases build on, and before the
    // snapshot, which must include the links and old files it makes.
    c.prepare(folder_);
    // The expected state is the present one with at most one entry changed, so anything else that
    // the run adds, alters or removes makes the last comparison fail.
    Snapshot expected = snapshot(folder_);
    if (!c.written.empty()) {
        // Whether the target was there decides the mode expected: ModeKept must keep 0606, while
        // NewFile and DanglingLink get the mode of a newly made file.
        const bool replaced = expected.contains(c.written);
        expected[c.written] = fileEntry(replaced ? fs::status(folder_ / c.written).permissions() : newFileMode(),
                                        c.exports ? csvR : importedT);
    }
    runner::Options options;
    options.arguments = c.exports ? std::vector<std::string>{"export", "db.txt", "R", "-o", "out"}
                                  : std::vector<std::string>{"import", "t.csv", "-o", "db.txt"};
    // Success prints nothing on either stream, and a refusal prints only its message, so the
    // merged text can be compared with the message alone.
    options.mergeStandardError = true;
    options.unprivileged = true;
    const runner::Result result = runner::run(runner::runnableUnprivileged(converter), folder_, "", options);
    // A run ended by a signal has no exit status to compare, so the test stops here.
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.written.empty() ? 1 : 0);
    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(snapshot(folder_), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvOutputTarget, testing::ValuesIn(outputTargets),
                         [](const testing::TestParamInfo<OutputTarget>& info) { return info.param.name; });

// --- the command line ---

TEST_F(CsvTest, HelpVersionAndUsageErrors) {
    const Result version = csv({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "reldb-csv " RELDB_VERSION "\n");
    // The first list spells out its type so that the shorter ones after it are taken as vectors of
    // strings too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"import", "--help"}, {"export", "--help"}}) {
        const Result help = csv(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.find("Usage: reldb-csv") != std::string::npos) << help.out;
    }
    // Looks for one option of import, so help that printed just the general usage for each
    // subcommand would fail.
    EXPECT_NE(csv({"import", "--help"}).out.find("--replace-space"), std::string::npos);

    // t.csv is never made in this test, so the unknown option must be reported before the file is
    // opened. An unknown subcommand counts as none given.
    const std::vector<std::pair<std::vector<std::string>, std::string>> usage = {
        {{}, "A subcommand is required\n"},
        {{"import"}, "files is required\n"},
        {{"export"}, "database is required\n"},
        {{"import", "t.csv", "--bogus"}, "The following argument was not expected: --bogus\n"},
        {{"convert"}, "A subcommand is required\n"},
    };
    for (const auto& [args, message] : usage) {
        const Result result = csv(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
        // The same two lines as a message with usageHint; here the newline belongs to the message
        // instead.
        EXPECT_EQ(result.err, message + "Run with --help for more information.\n") << testing::PrintToString(args);
    }
}

// A million columns, the last named as the first: the header's checks take
// linear time (quadratic, this would run for many minutes).
TEST_F(CsvTest, ImportOfAMillionColumns) {
    constexpr std::size_t columns = 1'000'000;
    std::string header;
    std::string row;
    std::string create = "CREATE TABLE wide (";
    for (std::size_t i = 0; i < columns; ++i) {
        // Names run from c0 to c999998, and the column at index 999999 repeats c0. A search that
        // compares each name with all those before it would find the pair only after going through
        // the whole header.
        const std::string name = i + 1 < columns ? "c" + std::to_string(i) : "c0";
        header += (i ? "," : "") + name;
        row += i ? ",1" : "1";
        create += (i ? " , " : " ") + name + " INTEGER";
    }
    put("wide.csv", header + "\n" + row + "\n");
    // The key c1 has to be looked up among the million names as well.
    const Result result = csv({"import", "wide.csv", "-k", "c1", "-o", "wide.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "reldb-csv: warning: wide.csv: line 1, column 1000000: the name c0 is also that of column 1, "
              "which lookups by the name find\n");
    const std::string written = file("wide.txt");
    // On failure only the first 200 characters are shown, since the CREATE line is many megabytes
    // long.
    EXPECT_TRUE(written.starts_with(create + " ) PRIMARY KEY ( c1 ) ;\n")) << written.substr(0, 200);
}

// Cells of every length from 0 to 300 bytes, over and over, for megabytes:
// the cells kept between the check and the writing, the database lines and
// the CSV that comes back all run past the buffers that hold them, with cells
// across each end of a buffer.
TEST_F(CsvTest, ImportAndExportPastTheirBuffers) {
    std::string csvText = "a,b\n";
    // Built here line by line, and hiding the database text of the export tests inside this test.
    std::string database = "CREATE TABLE t ( a INTEGER , b VARCHAR(300) ) ;\n";
    for (std::size_t i = 0; csvText.size() < (std::size_t{3} << 20); ++i) {
        // Lengths repeat every 301 rows and letters every 26, and as these share no factor, the
        // same pair returns only after 7826 rows. A cell swapped with one of equal length 301 rows
        // away would therefore differ in its letter.
        const std::string cell(i % 301, static_cast<char>('a' + i % 26));
        csvText += std::to_string(i) + "," + cell + "\n";
        database += "INSERT INTO t VALUES FROM ( " + std::to_string(i) + " , \"" + cell + "\" ) ;\n";
    }
    put("t.csv", csvText);
    const Result imported = csv({"import", "t.csv", "-o", "t.txt"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    // Compared as a plain condition so that a failure does not print megabytes of text.
    EXPECT_TRUE(file("t.txt") == database);
    const Result exported = csv({"export", "t.txt", "t"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(exported.out == csvText);
}

// Two files into one database, each its own relation; standard output when -o
// is not given.
TEST_F(CsvTest, ImportWritesOneRelationPerFile) {
    put("staff.csv", "id,name\n1,Ann\n");
    // The name given with -n replaces staff, which the file name would have supplied.
    const Result comma = csv({"import", "staff.csv", "-n", "people"});
    EXPECT_EQ(comma.status, 0);
    EXPECT_EQ(comma.out,
              "CREATE TABLE people ( id INTEGER , name VARCHAR(3) ) ;\n"
              "INSERT INTO people VALUES FROM ( 1 , \"Ann\" ) ;\n");
    // Standard input, named with -n, read once and written after the check.
    const Result piped = run(folder_, converter, {"import", "-", "-n", "s"}, "a,b\n1,x\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "CREATE TABLE s ( a INTEGER , b VARCHAR(1) ) ;\nINSERT INTO s VALUES FROM ( 1 , \"x\" ) ;\n");
    const Result refused = run(folder_, converter, {"import", "-", "-n", "s"}, "a\n1\nx y\n");
    EXPECT_EQ(refused.status, 1);
    // The first row is good and the second is not, yet nothing is on standard output: the whole
    // input is checked before the first line is written.
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("reldb-csv: standard input: line 3, column 1 (a): the cell holds a blank"))
        << refused.err;

    put("dept.csv", "id,title\n7,Sales\n8,Support\n");
    // One -k applies to each file that has such a column, and the relations follow the order of
    // the files on the command line.
    const Result both = csv({"import", "staff.csv", "dept.csv", "-k", "id", "-o", "company.txt"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(file("company.txt"),
              "CREATE TABLE staff ( id INTEGER , name VARCHAR(3) ) PRIMARY KEY ( id ) ;\n"
              "INSERT INTO staff VALUES FROM ( 1 , \"Ann\" ) ;\n"
              "CREATE TABLE dept ( id INTEGER , title VARCHAR(7) ) PRIMARY KEY ( id ) ;\n"
              "INSERT INTO dept VALUES FROM ( 7 , \"Sales\" ) ;\n"
              "INSERT INTO dept VALUES FROM ( 8 , \"Support\" ) ;\n");
}

// The manual page describes every long option that --help lists, and its
// header names the version.
TEST_F(CsvTest, ManualPageDescribesEveryOption) {
    const std::string page = readFile(RELDB_CSV_MANPAGE);
    // The part before the first section heading. The search for the title line below includes the
    // newline before it, so the page must have at least one line ahead of the title.
    const std::string header = page.substr(0, page.find("\n.SH"));
    EXPECT_NE(header.find("\n.TH RELDB-CSV 1 "), std::string::npos);
    EXPECT_NE(header.find("\"reldb-csv " RELDB_VERSION "\""), std::string::npos) << header;
    for (const char* command : {"import", "export"}) {
        const std::string help = csv({command, "--help"}).out;
        std::size_t at = 0;
        int options = 0;
        // Takes each run that starts with two hyphens and ends before a blank or newline. If the
        // help ends inside one, the end is npos, substr takes the rest, and the next search finds
        // nothing and ends the loop.
        while ((at = help.find("--", at)) != std::string::npos) {
            const std::size_t end = help.find_first_of(" \n", at);
            std::string option = help.substr(at, end - at);
            at = end;
            std::string inPage;
            // Manual pages write a literal hyphen with a backslash before it, so the option has to
            // be changed to that form before the search: --pad becomes \\-\\-pad.
            for (char c : option)
                inPage += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(page.find(inPage), std::string::npos) << command << " " << option;
            ++options;
        }
        // Without a lower limit, help that listed no options would pass, since the loop would
        // check nothing.
        EXPECT_GE(options, 2) << help;
    }
}

// The README's reldb-csv section, step by step: files made, commands run with
// both binaries first in PATH, and what they print and leave.
TEST_F(CsvTest, ReadmeSectionDoesWhatItShows) {
    // Matches a whole line and captures the kind of step and a name, which file and result steps
    // use. The blank before the name is optional, so a run or output marker without one matches
    // too, with an empty name.
    static const std::regex marker(R"(<!-- csv-(file|run|output|result) ?(\S*) -->)");
    std::istringstream readme(readFile(RELDB_README));
    // The folders of the two binaries come first so that the README's commands find these builds;
    // the system folders after them supply the ordinary tools.
    const std::string path = fs::path(converter).parent_path().string() + ":" +
                             fs::path(RELDB_BINARY).parent_path().string() + ":/usr/bin:/bin";
    std::string line;
    // Carries the output of the latest run step to the output step after it, so an output marker
    // must follow the run it describes.
    std::string lastOutput;
    int steps = 0;
    while (std::getline(readme, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, marker)) continue;
        const std::string kind = match[1];
        const std::string name = match[2];
        // The fenced block must start on the very next line. Its opening fence may carry a
        // language name, but the closing one must be the three backquotes alone.
        std::getline(readme, line);
        ASSERT_TRUE(line.starts_with("```")) << "no fenced block after the " << kind << " marker";
        std::string block;
        while (std::getline(readme, line) && line != "```")
            block += line + "\n";
        ++steps;
        if (kind == "file") {
            put(name, block);
        } else if (kind == "run") {
            // The shell stops at the first command that fails and returns its status, so a failure
            // in the middle of a block is not hidden by a later success. The steps share one
            // folder, so each block sees the files that earlier ones left.
            const Result result = run(folder_, "/bin/sh", {"-ec", "PATH=" + path + "\n" + block});
            EXPECT_EQ(result.status, 0) << block << result.err;
            EXPECT_EQ(result.err, "") << block;
            lastOutput = result.out;
        } else if (kind == "output") {
            EXPECT_EQ(lastOutput, block);
        } else {
            // A result step compares a file that the commands wrote with the text the README shows
            // for it.
            EXPECT_EQ(file(name), block) << name;
        }
    }
    // If the markers were renamed or removed, the loop would check nothing and still pass.
    EXPECT_GE(steps, 4) << "the README's reldb-csv section has lost its marked steps";
}

// --- files as other programs write them: short rows, dates, decimals, names with blanks ---

namespace formats {

// The shape of the release tables of Debian's distro-info-data: rows that stop
// after their last known date, an empty version, names with blanks.
const std::string ragged =
    "version,codename,series,created,release,eol,eol-lts\n"
    "1.1,Buzz,buzz,1993-08-16,1996-06-17,1997-06-05\n"
    "10,Buster Brown,buster,2017-06-17,2019-07-06,2022-09-10,2024-06-30\n"
    "13,Trixie,trixie,2023-06-10,2025-08-09\n"
    ",Sid,sid,1993-08-16\n";
// The same rows filled to the header's width.
const std::string padded =
    "version,codename,series,created,release,eol,eol-lts\n"
    "1.1,Buzz,buzz,1993-08-16,1996-06-17,1997-06-05,\n"
    "10,Buster Brown,buster,2017-06-17,2019-07-06,2022-09-10,2024-06-30\n"
    "13,Trixie,trixie,2023-06-10,2025-08-09,,\n"
    ",Sid,sid,1993-08-16,,,\n";
// The same list is given to import and export, so the four columns are turned into numbers on the
// way in and back into dates on the way out.
const std::vector<std::string> dateOptions = {"--date", "created", "--date", "release",
                                              "--date", "eol",     "--date", "eol-lts"};
// A date is stored as its eight digits, 1993-08-16 as 19930816, so the order of the integers is
// the order of the dates. An empty cell is a bare hyphen in a date column, but an empty quoted
// text in a VARCHAR one, as the last row shows with both. The blank in Buster Brown becomes an
// underscore, which leaves the length at 12.
const std::string releasesDatabase =
    "CREATE TABLE releases ( version VARCHAR(3) , codename VARCHAR(12) , series VARCHAR(6) , created INTEGER , "
    "release INTEGER , eol INTEGER , eol-lts INTEGER ) ;\n"
    "INSERT INTO releases VALUES FROM ( \"1.1\" , \"Buzz\" , \"buzz\" , 19930816 , 19960617 , 19970605 , - ) ;\n"
    "INSERT INTO releases VALUES FROM ( \"10\" , \"Buster_Brown\" , \"buster\" , 20170617 , 20190706 , 20220910 , "
    "20240630 ) ;\n"
    "INSERT INTO releases VALUES FROM ( \"13\" , \"Trixie\" , \"trixie\" , 20230610 , 20250809 , - , - ) ;\n"
    "INSERT INTO releases VALUES FROM ( \"\" , \"Sid\" , \"sid\" , 19930816 , - , - , - ) ;\n";

// Takes its first list by value and returns it extended, so the shared option list is not changed.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace formats

// The ragged table goes in with --pad, --date and --replace-space, its dates
// order in reldb (an empty one never satisfies an ordering comparison), and
// export with the same options gives back the filled table byte for byte,
// which imports to the same database again.
TEST_F(CsvTest, ReleaseTablesGoInAndComeBackByteForByte) {
    using namespace formats;
    put("releases.csv", ragged);
    // The rows have 6, 7, 5 and 4 fields under a header of 7, so three of them are filled, which
    // is the number in the warning below.
    const Result imported = csv(with({"import", "releases.csv", "--pad", "-r", "_", "-o", "db.txt"}, dateOptions));
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err,
              "reldb-csv: warning: releases.csv: 3 rows were shorter than the header, filled with empty cells "
              "(--pad)\n");
    EXPECT_EQ(file("db.txt"), releasesDatabase);

    // Of the four rows only the one with 20220910 passes: 19970605 is too early and the other two
    // have no date. Saving under the same name replaces db.txt, which afterwards also holds the
    // relation late.
    const Result opened = reldb("OPEN db ;\nlate <- select ( eol > \"20000101\" ) releases ;\nSAVE db ;\n");
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out.find("Syntax"), std::string::npos) << opened.out;
    // Only eol is named as a date, so the other date columns come out as the plain numbers they
    // are stored as.
    const Result late = csv({"export", "db.txt", "late", "-r", "_", "--date", "eol"});
    EXPECT_EQ(late.err, "");
    EXPECT_EQ(late.out,
              "version,codename,series,created,release,eol,eol-lts\n"
              "10,Buster Brown,buster,20170617,20190706,2022-09-10,20240630\n");

    const Result exported = csv(with({"export", "db.txt", "releases", "-r", "_"}, dateOptions));
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out, padded);

    // Kept in a folder of its own so that the file name, and with it the relation name, is
    // releases again.
    put("again/releases.csv", exported.out);
    // No --pad this time: the exported rows already have the full width, so there is neither a
    // refusal nor a warning.
    const Result again = csv(with({"import", "again/releases.csv", "-r", "_", "-o", "again.txt"}, dateOptions));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(file("again.txt"), releasesDatabase);
}

// Decimals with --scale: stored as whole numbers of the smallest place, so
// that they order, and written back with every place.
TEST_F(CsvTest, ScaledDecimalsOrderAndComeBack) {
    // With two places, 9.75 is stored as 975 and 0.05 as 5. 21474836.47 becomes 2147483647, the
    // largest 32-bit integer, so it is the highest price this scale can hold.
    put("prices.csv", "item,price\ntea,9.75\nsalt,0.05\nrefund,-1.50\nfree,\nbig,21474836.47\n");
    const Result imported = csv({"import", "prices.csv", "--scale", "price=2", "-o", "db.txt"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(file("db.txt"),
              "CREATE TABLE prices ( item VARCHAR(6) , price INTEGER ) ;\n"
              "INSERT INTO prices VALUES FROM ( \"tea\" , 975 ) ;\n"
              "INSERT INTO prices VALUES FROM ( \"salt\" , 5 ) ;\n"
              "INSERT INTO prices VALUES FROM ( \"refund\" , -150 ) ;\n"
              "INSERT INTO prices VALUES FROM ( \"free\" , - ) ;\n"
              "INSERT INTO prices VALUES FROM ( \"big\" , 2147483647 ) ;\n");
    // The bound is in stored units: less than 100 means below 1.00. It keeps 5 and -150 and leaves
    // out the empty price. The console's output is not checked here, as the export below shows
    // whether the query worked.
    reldb("OPEN db ;\ncheap <- select ( price < \"100\" ) prices ;\nSAVE db ;\n");
    EXPECT_EQ(csv({"export", "db.txt", "cheap", "--scale", "price=2"}).out, "item,price\nsalt,0.05\nrefund,-1.50\n");
    EXPECT_EQ(csv({"export", "db.txt", "prices", "--scale", "price=2"}).out,
              "item,price\ntea,9.75\nsalt,0.05\nrefund,-1.50\nfree,\nbig,21474836.47\n");
    // Fewer places than the scale are filled in.
    put("short.csv", "p\n9.7\n3\n");
    // 9.7 is stored as 970 and 3 as 300, so export cannot tell how many places were typed and
    // writes both.
    ASSERT_EQ(csv({"import", "short.csv", "--scale", "p=2", "-o", "short.txt"}).status, 0);
    EXPECT_EQ(csv({"export", "short.txt", "short", "--scale", "p=2"}).out, "p\n9.70\n3.00\n");
}

// A text that export --replace-space would turn into a blank is named at import.
TEST_F(CsvTest, ReplacementTextAlreadyInACellIsNamed) {
    // Three texts hold an underscore of their own: the name b_c and the cells p_q and r_s. The
    // cell x y is not counted, since its underscore comes from the replacement and turns back into
    // a blank correctly.
    put("t.csv", "a,b_c\nx y,p_q\nz,r_s\n");
    const Result imported = csv({"import", "t.csv", "-r", "_", "-o", "db.txt"});
    // A warning only: the import succeeds, and it is a later export with -r that could not tell
    // the two kinds of underscore apart.
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.err,
              "reldb-csv: warning: t.csv: 3 cells or names hold the text _ already (the first at line 1, column 2), "
              "which export --replace-space _ would turn into a blank\n");
}

const std::vector<Refusal> formatRefusals = {
    {"ShortRowWithoutPad",
     {{"t.csv", "a,b,c\n1,2\n"}},
     {"t.csv"},
     1,
     "reldb-csv: t.csv: line 2, column 3: the row has 2 fields, the header 3; --pad fills short rows with empty "
     "cells\n"},
    {"LongRowWithPad",
     {{"t.csv", "a,b\n1,2,3\n"}},
     {"t.csv", "--pad"},
     1,
     "reldb-csv: t.csv: line 2, column 3: the row has 3 fields, the header 2\n"},
    {"NotADate",
     {{"t.csv", "d\n2024-02-29\n2023-02-29\n"}},
     {"t.csv", "--date", "d"},
     1,
     "reldb-csv: t.csv: line 3, column 1 (d): the cell is not a date written YYYY-MM-DD, as --date d needs\n"},
    {"MorePlacesThanTheScale",
     {{"t.csv", "p\n9.75\n9.755\n"}},
     {"t.csv", "--scale", "p=2"},
     1,
     "reldb-csv: t.csv: line 3, column 1 (p): the cell has 3 decimal places; --scale p=3 takes it\n"},
    {"NotADecimal",
     {{"t.csv", "p\n1e5\n"}},
     {"t.csv", "--scale", "p=2"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (p): the cell is not a decimal number, or is past the 32-bit range of "
     "INTEGER once scaled, as --scale p=2 needs\n"},
    {"ScaledPast32Bits",
     {{"t.csv", "p\n21474836.48\n"}},
     {"t.csv", "--scale", "p=2"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (p): the cell is not a decimal number, or is past the 32-bit range of "
     "INTEGER once scaled, as --scale p=2 needs\n"},
    {"DateGivenAsInteger",
     {{"t.csv", "d\n2024-03-01\n"}},
     {"t.csv", "-t", "d=INTEGER"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (d): the cell is not a 32-bit integer, as the type INTEGER needs; --date d "
     "stores ISO dates as INTEGER\n"},
    {"DecimalGivenAsInteger",
     {{"t.csv", "p\n9.75\n"}},
     {"t.csv", "-t", "p=INTEGER"},
     1,
     "reldb-csv: t.csv: line 2, column 1 (p): the cell is not a 32-bit integer, as the type INTEGER needs; --scale "
     "p=2 stores it as an INTEGER\n"},
    {"DateAndScale",
     {{"t.csv", "d\n1\n"}},
     {"t.csv", "--date", "d", "--scale", "d=1"},
     2,
     "reldb-csv: the column d has both --date and --scale" + usageHint},
    {"TypeAndDate",
     {{"t.csv", "d\n1\n"}},
     {"t.csv", "--date", "d", "-t", "d=VARCHAR"},
     2,
     "reldb-csv: the column d has a type from -t and a format from --date or --scale, which makes it INTEGER" +
         usageHint},
    {"DateOfNoColumn",
     {{"t.csv", "d\n1\n"}},
     {"t.csv", "--date", "e"},
     2,
     "reldb-csv: --date names e, which no file has" + usageHint},
    {"ScaleWithoutPlaces",
     {{"t.csv", "p\n1\n"}},
     {"t.csv", "--scale", "p"},
     2,
     "reldb-csv: the scale p is not COLUMN=N with N from 0 to 9" + usageHint},
};

// Adds a second table to the existing suite, with a prefix of its own so that the full test names
// cannot clash.
INSTANTIATE_TEST_SUITE_P(Formats, CsvRefusal, testing::ValuesIn(formatRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The second date has seven digits. It is a valid INTEGER, so reldb accepts it, and only an export
// that asks for dates can object.
const std::string createD =
    "CREATE TABLE D ( d INTEGER , t VARCHAR(3) ) ;\nINSERT INTO D VALUES FROM ( 20240301 , \"x\" ) ;\n"
    "INSERT INTO D VALUES FROM ( 2024031 , \"y\" ) ;\n";

// Messages count rows of the relation from 1, without a header: 2024031 is in row 2. The first row
// converts without trouble, yet the test expects nothing on standard output, so the values have to
// be checked before any are written.
const std::vector<ExportRefusal> formatExportRefusals = {
    {"NotADateValue",
     createD,
     {"D", "--date", "d"},
     1,
     "reldb-csv: db.txt: relation D, row 2, attribute d: the value 2024031 is not a date written YYYYMMDD, as --date "
     "needs; without that option it is written as it is\n"},
    {"ScaleOfText",
     createD,
     {"D", "--scale", "t=2"},
     1,
     "reldb-csv: db.txt: relation D, row 1, attribute t: the value x is not an integer, as --scale needs; without "
     "that option it is written as it is\n"},
    {"DateOfNoAttribute",
     createD,
     {"D", "--date", "e"},
     2,
     "reldb-csv: --date names e, which no relation written has" + usageHint},
    {"EmptyReplacement",
     createD,
     {"D", "-r", ""},
     2,
     "reldb-csv: the text that --replace-space writes as a blank is empty" + usageHint},
};

// These cases run through the same body as the other refused exports, including its check that no
// CSV file is left behind.
INSTANTIATE_TEST_SUITE_P(Formats, CsvExportRefusal, testing::ValuesIn(formatExportRefusals),
                         [](const testing::TestParamInfo<ExportRefusal>& info) { return info.param.name; });

}  // namespace
