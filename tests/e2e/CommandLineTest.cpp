// The command line of the real binary: --help and --version answer and exit
// without starting the console; any other argument is ignored with a note on
// standard error, and the console runs exactly as it does without arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the real binary through a shell and checks its exit status, standard output and standard
// error separately. Each call of runWith makes a temporary directory, feeds the input from a file
// there, collects both streams in files and returns them as an outcome. The tests then compare
// that outcome with fixed text or, for ignored arguments, with a second run that has no arguments.
// No directory outlives its call, so runs cannot affect each other through their working
// directory.
struct Outcome {
    // Stays -1 when no directory could be made or the command did not exit normally, so it matches
    // no expected status.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the binary with the arguments (each quoted for the shell) and the input
// on standard input, in a fresh directory; stdoutTarget replaces the capture
// of standard output when given.
Outcome runWith(const std::vector<std::string>& arguments, const std::string& input,
                const std::string& stdoutTarget = {}) {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds the
    // real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "reldb-args-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path dir = pattern;
    writeFile(dir / ".stdin", input);
    // The quotes keep an argument such as a b in one piece. An argument must not hold a single
    // quote itself, since that would end the quoting.
    std::string command = "cd '" + dir.string() + "' && '" RELDB_BINARY "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    // The redirections belong to the binary, after the cd, so the relative names land in the new
    // directory.
    command += " < .stdin > " + (stdoutTarget.empty() ? std::string(".stdout") : stdoutTarget) + " 2> .stderr";
    const int raw = std::system(command.c_str());
    Outcome run;
    // std::system returns a wait status, not the exit code, so the code has to be extracted first.
    if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    // Both captures must be read before the directory is removed.
    run.out = readFile(dir / ".stdout");
    run.err = readFile(dir / ".stderr");
    fs::remove_all(dir);
    return run;
}

const std::string prompt = "Enter DBMS Commands: ";
// A session that would print and end with status 1 if the console ran.
const std::string fatalSession = "CREATE TABLE R ( a INTEGER ) ;\nshow R ;\n";

TEST(CommandLine, HelpPrintsTheUsageWithoutStartingTheConsole) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version", "--help"}, {"--help", "--version"}, {"x", "--help"}}) {
        SCOPED_TRACE(arguments.front() + " ...");
        // This input would end a running console with status 1, so status 0 shows that the
        // statements were not run.
        const Outcome run = runWith(arguments, fatalSession);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(run.out.rfind("Usage: reldb [--help | --version]\n", 0), 0U) << run.out;
        EXPECT_EQ(run.out.find(prompt), std::string::npos);
        EXPECT_TRUE(run.out.ends_with("\n"));
        for (const char* part : {"standard input", "CREATE TABLE", "INSERT INTO",   "VALUES FROM RELATION",
                                 "UPDATE",         "DELETE FROM",  "SHOW",          "<-",
                                 "SAVE",           "OPEN",         "CLOSE",         "EXIT",
                                 "select",         "project",      "rename",        "R + S",
                                 "R - S",          "R * S",        "R intersect S", "R join S",
                                 "R semijoin S",   "R antijoin S", "R divide S",    "distinct R",
                                 "sort (",         "group (",      "Ctrl-R",        "man reldb",
                                 "--quiet",        "--table",      "--hints",       "--no-hints"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
}

// The extra x must leave standard error empty: beside --version it earns no note, wherever it
// stands.
TEST(CommandLine, VersionPrintsTheProjectVersion) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--version", "x"}, {"x", "--version"}}) {
        const Outcome run = runWith(arguments, fatalSession);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "reldb " RELDB_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

// Every write to /dev/full fails for lack of space, so the program must notice the failed output
// and turn it into status 1.
TEST(CommandLine, AnswerThatCannotBeWrittenFails) {
    for (const char* argument : {"--help", "--version"})
        EXPECT_EQ(runWith({argument}, "", "/dev/full").status, 1) << argument;
}

// The display options start the console without a note.
TEST(CommandLine, DisplayOptionsAreTakenWithoutANote) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--quiet"}, {"--hints", "--no-hints"}, {"--table", "--quiet", "--hints"}}) {
        SCOPED_TRACE(arguments.front() + " ...");
        const Outcome run = runWith(arguments, "CREATE TABLE R ( a INTEGER ) ;\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const bool quiet = std::find(arguments.begin(), arguments.end(), "--quiet") != arguments.end();
        // Compares two truth values: the word must be missing with --quiet and present without it,
        // as for --hints --no-hints.
        EXPECT_EQ(run.out.find("Passing") == std::string::npos, quiet) << run.out;
    }
}

struct Ignored {
    std::vector<std::string> arguments;
    // Only the part that differs between cases; the test appends the common tail.
    std::string note;
};

class IgnoredArguments : public testing::TestWithParam<Ignored> {};

TEST_P(IgnoredArguments, StartTheConsoleAsWithoutArguments) {
    const std::string tail = ": statements come from standard input (reldb < FILE); see reldb --help\n";
    // The three inputs end the console in different ways: by EXIT, by a failing statement, and by
    // reaching the end of an empty input.
    for (const std::string& input : {std::string("CREATE TABLE R ( a INTEGER ) ;\nEXIT ;\n"), fatalSession, {}}) {
        const Outcome plain = runWith({}, input);
        const Outcome run = runWith(GetParam().arguments, input);
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.status, plain.status);
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(run.err, GetParam().note + tail);
    }
}

// The last case has two arguments, and a b appears in the note without quotes, so the plural
// wording and the joining blanks are both checked. It also shows that --versions is not taken for
// --version.
INSTANTIATE_TEST_SUITE_P(Notes, IgnoredArguments,
                         testing::Values(Ignored{{"school.txt"}, "reldb: ignoring the argument school.txt"},
                                         Ignored{{"-h"}, "reldb: ignoring the argument -h"},
                                         Ignored{{"-"}, "reldb: ignoring the argument -"},
                                         Ignored{{"--versions", "a b"},
                                                 "reldb: ignoring the arguments --versions a b"}));

}  // namespace
