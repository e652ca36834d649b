// The console at a terminal, run on a pseudo-terminal: Ctrl-C stops the
// statement that runs, or drops the line being typed, and the fatal errors of
// a script end only their statement; the session and what it holds go on. With
// a pipe as input, SIGINT still ends the process.
//
// The terminal is in line mode with Ctrl-C enabled, without echo and without
// output translation, so what the test reads is exactly what reldb writes.
// Reads wait for the expected text with a generous timeout; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

const std::string interrupted = "Interrupted.\n";
const std::string notACommand = "Not a valid command or query.\n";

const std::string emptyTemp = shown("TEMP", {});

// A fresh temporary folder, removed with everything in it.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "reldb-terminal-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

// reldb on a pseudo-terminal of its own, in the folder, which is also its
// home. The terminal type decides the reader: "dumb" reads lines as they come,
// any other type edits them when line editing is built in. Hints, which a
// terminal shows by default, are left out unless the arguments ask otherwise.
class Terminal {
public:
    explicit Terminal(const fs::path& folder, const char* term = "dumb",
                      std::vector<std::string> arguments = {"--no-hints"})
        : editing(std::string_view(term) != "dumb") {
        termios settings{};
        settings.c_cflag = CS8 | CREAD | CLOCAL;
        settings.c_lflag = ICANON | ISIG;
        settings.c_cc[VINTR] = 0x03;
        settings.c_cc[VQUIT] = 0x1c;
        settings.c_cc[VERASE] = 0x7f;
        settings.c_cc[VKILL] = 0x15;
        settings.c_cc[VEOF] = 0x04;
        settings.c_cc[VMIN] = 1;
        cfsetispeed(&settings, B38400);
        cfsetospeed(&settings, B38400);
        pid = forkpty(&master, nullptr, &settings, nullptr);
        if (pid < 0) throw std::runtime_error("forkpty failed");
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("TERM", term, 1);
            setenv("HOME", folder.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(RELDB_BINARY)};
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(RELDB_BINARY, argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(std::string_view text) {
        if (editing) awaitEditing();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(master, text.data() + done, text.size() - done);
            if (n <= 0 && errno != EINTR) throw std::runtime_error("writing to the terminal failed");
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }

    // What reldb wrote since the last call, once it ends with `end` (or the
    // timeout passes, or reldb is gone).
    std::string readUntil(std::string_view end, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!pending.ends_with(end)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO: reldb has ended
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        std::string out = std::move(pending);
        pending.clear();
        return out;
    }

    // Types the line and returns the answer up to the next prompt.
    std::string answer(std::string_view line) {
        type(std::string(line) + "\n");
        return readUntil(prompt);
    }

    // Ends input (Ctrl-D on an empty line); the exit status, or -1 after a
    // signal. What reldb wrote last is then in `ending`.
    int finish() {
        type("\x04");
        ending = readUntil("\xff");  // everything, to the end
        int raw = 0;
        waitpid(pid, &raw, 0);
        pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string ending;

private:
    // The editor writes its prompt before it puts the terminal in its own
    // mode; keys typed before that would reach the terminal's line discipline
    // instead (which echoes them and takes Ctrl-R and Ctrl-D itself). A person
    // cannot type that fast; the test waits for the mode.
    void awaitEditing() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        termios settings{};
        while (tcgetattr(master, &settings) == 0 && (settings.c_lflag & ICANON) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            usleep(1000);
    }

    bool editing;
    int master = -1;
    pid_t pid = -1;
    std::string pending;
};

// D holds the digits, W one text; L has a million rows (C is D four times over
// with itself, B twice).
const std::string smallTables =
    "CREATE TABLE D ( d INTEGER ) ;\nINSERT INTO D VALUES FROM ( 7 ) ;\n"
    "CREATE TABLE W ( w VARCHAR(9) ) ;\nINSERT INTO W VALUES FROM ( \"x\" ) ;\n";
std::string millionRows() {
    std::string lines = "CREATE TABLE D ( d INTEGER ) ;\n";
    for (int i = 0; i < 10; ++i)
        lines += "INSERT INTO D VALUES FROM ( " + std::to_string(i) + " ) ;\n";
    return lines + "C <- D * ( D * ( D * D ) ) ;\nB <- D * D ;\nL <- C * B ;\n";
}
const std::string shownW = shown("W", {{"w", "VARCHAR(9)", {"x"}}});

// A selection that keeps every row of L through 250 comparisons: seconds of work.
std::string longSelection(std::string_view target) {
    std::string condition = "d >= \"0\"";
    for (int i = 1; i < 250; ++i)
        condition += " && d >= \"0\"";
    return std::string(target) + " <- select ( " + condition + " ) L ;";
}

// Ctrl-C stops a running query and then a running OPEN; neither stores the
// interrupted statement, the OPEN keeps the lines it replayed before, and a
// SAVE afterwards writes exactly what the session holds. Ctrl-C at the prompt
// drops the line being typed.
TEST(AtATerminal, CtrlCStopsTheStatementAndTheSessionGoesOn) {
    Folder folder;
    const std::string setUp = millionRows() + smallTables.substr(smallTables.find("CREATE TABLE W"));
    writeFile(folder / "big.txt", setUp);
    writeFile(folder / "slow.txt",
              "CREATE TABLE Early ( a INTEGER ) ;\n" + longSelection("Y") + "\nCREATE TABLE Late ( a INTEGER ) ;\n");
    Terminal terminal(folder.path());
    EXPECT_EQ(terminal.readUntil(prompt), prompt);
    terminal.answer("OPEN big ;");

    terminal.type(longSelection("X") + "\n");
    EXPECT_EQ(terminal.readUntil(queryHeader), queryHeader);
    terminal.type("\x03");
    EXPECT_EQ(terminal.readUntil(prompt), interrupted + prompt);
    EXPECT_EQ(terminal.answer("SHOW X ;"), command("SHOW") + emptyTemp + prompt);

    terminal.type("OPEN slow ;\n");
    EXPECT_EQ(terminal.readUntil(queryHeader), command("OPEN") + command("CREATE") + queryHeader);
    terminal.type("\x03");
    EXPECT_EQ(terminal.readUntil(prompt), interrupted + prompt);
    EXPECT_EQ(terminal.answer("SHOW Early ;"), command("SHOW") + shown("Early", {{"a", "INTEGER", {}}}) + prompt);
    EXPECT_EQ(terminal.answer("SHOW Late ;"), command("SHOW") + emptyTemp + prompt);

    terminal.type("SHOW D");
    terminal.type("\x03");
    EXPECT_EQ(terminal.readUntil(prompt), "\n" + prompt);
    EXPECT_EQ(terminal.answer("SHOW W ;"), command("SHOW") + shownW + prompt);

    EXPECT_EQ(terminal.answer("SAVE s ;"), command("SAVE") + prompt);
    EXPECT_EQ(terminal.finish(), 0);
    EXPECT_EQ(terminal.ending, "\n");  // Ctrl-D: the shell's prompt starts on a new line
    EXPECT_TRUE(readFile(folder / "s.txt") == setUp + "CREATE TABLE Early ( a INTEGER ) ;\n");
}

struct Stop {
    std::string line;
    std::string answer;  // up to the prompt after it
};

// Every fatal error of a script ends only its statement at a terminal: the
// message, the prompt, nothing stored, and a SAVE afterwards writes a file
// that OPEN replays in a script without stopping.
TEST(AtATerminal, FatalErrorsEndOnlyTheStatement) {
    Folder folder;
    writeFile(folder / "stops.txt", "CREATE TABLE F1 ( a INTEGER ) ;\nBOGUS ;\nCREATE TABLE F2 ( a INTEGER ) ;\n");
    const std::vector<Stop> stops = {
        {"show W ;", notACommand},
        {"HELP ;", notACommand},
        {";", notACommand},
        {"X <- project w W ;", queryHeader + "Projection syntax incorrect.\n"},
        {"X <- rename w W ;", queryHeader + "Rename syntax incorrect.\n"},
        {"X <- rename ( a b ) W ;", queryHeader + "FAILURE TO RENAME: number of attributes do not match.\n"},
        {"X <- select ( w > \"1\" ) W ;", queryHeader + "Attribute type is not an INTEGER.\n"},
        {"UPDATE W SET ( w = \"y\" ) WHERE ( w < \"1\" ) ;", command("UPDATE") + "Attribute type is not an INTEGER.\n"},
        {"INSERT INTO W VALUES FROM ( \"a b\" ) ;",
         command("INSERT") + "Too many values trying to be inserted. Only insert 1 values.The values should be: "
                             "VARCHAR(9)\n"},
        {"INSERT INTO D VALUES FROM ( \"1\" ) ;",
         command("INSERT") + "Incorrect type matching. Tried to insert string.\nThe values should be: INTEGER\n"},
        {"INSERT INTO W VALUES FROM ( 1 ) ;",
         command("INSERT") + "Incorrect type matching. Tried to insert integer.\nThe values should be: VARCHAR(9)\n"},
        {"OPEN stops ;", command("OPEN") + command("CREATE") + notACommand},
    };
    Terminal terminal(folder.path());
    terminal.readUntil(prompt);
    for (std::size_t at = 0; at < smallTables.size(); at = smallTables.find('\n', at) + 1)
        terminal.answer(smallTables.substr(at, smallTables.find('\n', at) - at));
    for (const Stop& stop : stops)
        EXPECT_EQ(terminal.answer(stop.line), stop.answer + prompt) << stop.line;
    EXPECT_EQ(terminal.answer("SHOW W ;"), command("SHOW") + shownW + prompt);
    EXPECT_EQ(terminal.answer("SHOW X ;"), command("SHOW") + emptyTemp + prompt);
    EXPECT_EQ(terminal.answer("SAVE s ;"), command("SAVE") + prompt);
    EXPECT_EQ(terminal.finish(), 0);
    EXPECT_TRUE(readFile(folder / "s.txt") == smallTables + "CREATE TABLE F1 ( a INTEGER ) ;\n");

    const runner::Result replay = runner::run(RELDB_BINARY, folder.path(), "OPEN s ;\nSHOW W ;\n");
    EXPECT_TRUE(replay.exited && replay.status == 0);
    EXPECT_EQ(replay.output, prompt + command("OPEN") + command("CREATE") + command("INSERT") + command("CREATE") +
                                 command("INSERT") + command("CREATE") + prompt + command("SHOW") + shownW + prompt);
}

// Ten million rows: P is A * ( B * ... ( F * G ) ), seven relations of ten
// rows each (G of texts), so every row is distinct; Q is the last six, and H
// holds A's values under another name.
std::string tenMillionRows() {
    std::string lines;
    const auto table = [&](std::string name, const std::string& attribute, bool text) {
        lines += "CREATE TABLE " + name + " ( " + attribute + (text ? " VARCHAR(4)" : " INTEGER") + " ) ;\n";
        for (int i = 0; i < 10; ++i) {
            const std::string value = text ? "\"v" + std::to_string(i) + "\"" : std::to_string(9 - i);
            lines += "INSERT INTO " + name + " VALUES FROM ( " + value + " ) ;\n";
        }
    };
    for (const char name : std::string("ABCDEFG"))
        table(std::string(1, name), std::string(1, static_cast<char>(name - 'A' + 'a')), name == 'G');
    table("H", "h", false);
    return lines + "Q <- B * ( C * ( D * ( E * ( F * G ) ) ) ) ;\nP <- A * Q ;\n";
}

// Ctrl-C in the middle of every operator's passes over ten million rows ends
// the statement with "Interrupted." and stores nothing. The time from Ctrl-C to
// the prompt is printed, not judged: it is what the safe points inside the
// passes (sorting and grouping included) keep short. An operator that is done
// before the Ctrl-C arrives answers as usual. Projection and rename are left
// out: they copy columns whole in a few milliseconds, so whether the Ctrl-C
// comes before or after their prompt is a race.
TEST(AtATerminal, CtrlCStopsEveryOperatorOnTenMillionRows) {
    // Ten million rows under the sanitizers take minutes to load, and what the
    // test shows is how quickly the release build answers.
    if (runner::sanitized) GTEST_SKIP() << "ten million rows are for the build without sanitizers";
    const std::vector<std::string> queries = {
        "X <- select ( b >= \"5\" && g == \"v1\" ) P ;",
        "X <- select ( b >= \"5\" && g == \"v1\" || a == \"3\" ) P ;",
        "X <- P + P ;",
        "X <- P - P ;",
        "X <- A * Q ;",
        "X <- P intersect P ;",
        "X <- P join P ;",
        "X <- select ( a == h ) ( P * H ) ;",
        "X <- P semijoin P ;",
        "X <- P antijoin P ;",
        "X <- P divide A ;",
        "X <- distinct P ;",
        "X <- sort ( b desc , a ) P ;",
        "X <- sort ( g , a , b ) P ;",
        "X <- group ( g : count , sum a , max b ) P ;",
        "X <- group ( a , b , c , d , e , f , g : count , min g ) P ;",
    };
    Folder folder;
    writeFile(folder / "big.txt", tenMillionRows());
    Terminal terminal(folder.path());
    terminal.readUntil(prompt);
    terminal.answer("OPEN big ;");
    for (const std::string& query : queries) {
        terminal.type(query + "\n");
        EXPECT_EQ(terminal.readUntil(queryHeader), queryHeader) << query;
        // Well inside the operator's passes, past the safe points at its start.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        terminal.type("\x03");
        const auto sent = std::chrono::steady_clock::now();
        const std::string answer = terminal.readUntil(prompt);
        const auto answered = std::chrono::steady_clock::now();
        const bool stopped = answer == interrupted + prompt;
        std::printf(
            "%6lld ms  %s  %s\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count()),
            stopped ? "interrupted " : "done before ", query.c_str());
        if (stopped) {
            EXPECT_EQ(terminal.answer("SHOW X ;"), command("SHOW") + emptyTemp + prompt) << query;
        } else {
            // Done first: the Ctrl-C then dropped an empty line at the prompt
            // (a line end and the prompt again), or it came as the statement
            // ended and the statement took it (nothing more).
            EXPECT_EQ(answer, prompt) << query;
            const std::string dropped = terminal.readUntil("\n" + prompt, std::chrono::seconds(5));
            EXPECT_TRUE(dropped.empty() || dropped == "\n" + prompt) << query << ": " << dropped;
            terminal.answer("CLOSE X ;");
        }
    }
    EXPECT_EQ(terminal.finish(), 0);
}

#ifdef RELDB_LINE_EDITOR
constexpr bool lineEditing = true;
#else
constexpr bool lineEditing = false;
#endif

const std::string shownD = shown("D", {{"d", "INTEGER", {"7"}}});
const std::string up = "\x1b[A";
const std::string left = "\x1b[D";

// With line editing, the editor writes the line as it is edited, and the
// answer follows. Whether what reldb wrote up to the next prompt ends with the
// answer, the carriage returns left out that the editor's terminal mode adds
// to line ends.
testing::AssertionResult answers(Terminal& terminal, std::string_view keys, const std::string& answer) {
    terminal.type(keys);
    std::string shown = terminal.readUntil(prompt);
    std::erase(shown, '\r');
    if (shown.ends_with(answer)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the keys " << testing::PrintToString(std::string(keys)) << " gave "
                                       << testing::PrintToString(shown);
}

void setUpSmallTables(Terminal& terminal) {
    for (std::size_t at = 0; at < smallTables.size(); at = smallTables.find('\n', at) + 1)
        terminal.answer(smallTables.substr(at, smallTables.find('\n', at) - at));
}

// The arrows move in the line and through the history, Ctrl-R searches it,
// Ctrl-C drops the line being edited, and Ctrl-D at an empty line ends the run
// with a line end. The history outlives the session.
TEST(LineEditing, ArrowsHistorySearchAndTheKeysThatEndALine) {
    if (!lineEditing) GTEST_SKIP() << "built without libedit";
    Folder folder;
    {
        Terminal terminal(folder.path(), "vt100");
        EXPECT_EQ(terminal.readUntil(prompt), prompt);
        setUpSmallTables(terminal);
        EXPECT_TRUE(answers(terminal, "SHOW  ;" + left + left + "W\n", command("SHOW") + shownW + prompt));
        EXPECT_TRUE(answers(terminal, "SHOW D ;\n", command("SHOW") + shownD + prompt));
        EXPECT_TRUE(answers(terminal, up + up + "\n", command("SHOW") + shownW + prompt));
        EXPECT_TRUE(answers(terminal,
                            "\x12"
                            "D ;\n",
                            command("SHOW") + shownD + prompt));
        // Every byte typed reaches the statement, whether or not it makes a
        // character of the locale.
        EXPECT_TRUE(answers(terminal, "INSERT INTO W VALUES FROM ( \"\xc3\xa9t\xc3\xa9\xff\" ) ;\n",
                            command("INSERT") + prompt));
        EXPECT_TRUE(
            answers(terminal, "SHOW W ;\n",
                    command("SHOW") + shown("W", {{"w", "VARCHAR(9)", {"x", "\xc3\xa9t\xc3\xa9\xff"}}}) + prompt));

        terminal.type("SHOW W");
        terminal.type("\x03");
        EXPECT_TRUE(terminal.readUntil(prompt).ends_with("\n" + prompt));  // the line is dropped
        EXPECT_TRUE(answers(terminal, "SHOW D ;\n", command("SHOW") + shownD + prompt));
        EXPECT_EQ(terminal.finish(), 0);
        EXPECT_EQ(terminal.ending, "\n");
    }
    const std::string history = readFile(folder / ".reldb_history");
    EXPECT_NE(history.find("SHOW\\040W\\040;\n"), std::string::npos) << history;
    EXPECT_EQ(history.find("SHOW\\040W\n"), std::string::npos) << "the dropped line is not kept";

    Terminal again(folder.path(), "vt100");
    again.readUntil(prompt);
    EXPECT_TRUE(answers(again, up + "\n", command("SHOW") + emptyTemp + prompt));
    EXPECT_EQ(again.finish(), 0);
}

// The history file keeps the last lines up to its limit.
TEST(LineEditing, HistoryKeepsTheLastThousandLines) {
    if (!lineEditing) GTEST_SKIP() << "built without libedit";
    Folder folder;
    std::string history = "_HiStOrY_V2_\n";
    for (int i = 0; i < 1200; ++i)
        history += "line" + std::to_string(i) + "\n";
    writeFile(folder / ".reldb_history", history);
    Terminal terminal(folder.path(), "vt100");
    terminal.readUntil(prompt);
    EXPECT_TRUE(answers(terminal, "SHOW W ;\n", command("SHOW") + emptyTemp + prompt));
    EXPECT_EQ(terminal.finish(), 0);
    const std::string kept = readFile(folder / ".reldb_history");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1 + 1000);
    EXPECT_TRUE(kept.starts_with("_HiStOrY_V2_\nline201\n")) << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("line1199\nSHOW\\040W\\040;\n"));
}

// At a terminal --quiet keeps the prompt, which the person typing needs, and
// leaves out the announcements, and --table shows rows in a box, with and
// without line editing.
TEST(AtATerminal, QuietAndTable) {
    Folder folder;
    for (const char* term : {"dumb", "vt100"}) {
        SCOPED_TRACE(term);
        Terminal terminal(folder.path(), term, {"--quiet", "--table", "--no-hints"});
        EXPECT_TRUE(terminal.readUntil(prompt).ends_with(prompt));
        const std::string created = "CREATE TABLE W ( w VARCHAR(9) ) ;\n";
        if (std::string_view(term) == "dumb" || lineEditing) {
            EXPECT_TRUE(answers(terminal, created, prompt));
            EXPECT_TRUE(answers(terminal, "X <- W ;\n", prompt));
            EXPECT_TRUE(
                answers(terminal, "SHOW X ;\n",
                        "X\n+------------+\n| w          |\n| VARCHAR(9) |\n+------------+\n(0 rows)\n" + prompt));
        }
        EXPECT_EQ(terminal.finish(), 0);
    }
}

// A terminal shows hints by default, after the statement's message; the pseudo
// terminal carries standard error too.
TEST(AtATerminal, HintsAreOnByDefault) {
    Folder folder;
    Terminal terminal(folder.path(), "dumb", {});
    terminal.readUntil(prompt);
    EXPECT_EQ(terminal.answer("show W ;"),
              notACommand + "hint: statement keywords are upper case: write \"SHOW\" for \"show\"\n" + prompt);
    EXPECT_EQ(terminal.answer("SHOW W ;"), command("SHOW") + emptyTemp +
                                               "hint: \"W\" names no relation, and the expression yields an empty "
                                               "TEMP; there are no relations yet\n" +
                                               prompt);
    EXPECT_EQ(terminal.finish(), 0);
}

// With a pipe as standard input SIGINT keeps its usual meaning.
TEST(FromAPipe, SigintEndsTheProcess) {
    Folder folder;
    writeFile(folder / "big.txt", millionRows());
    runner::Options options;
    options.discardOutput = true;
    // Sent once the binary runs: exec comes after the child has given SIGINT
    // its default meaning again.
    const fs::path binary = fs::canonical(RELDB_BINARY);
    bool sent = false;
    options.watch = [&](pid_t pid) {
        std::error_code error;
        if (sent || fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != binary) return;
        kill(pid, SIGINT);
        sent = true;
    };
    const runner::Result result =
        runner::run(RELDB_BINARY, folder.path(), "OPEN big ;\n" + longSelection("X") + "\n", options);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, SIGINT);
}

}  // namespace
