// Drives the real binary through pipes the way a program does: it writes one
// statement, reads the answer up to the next prompt, and only then writes the
// next. Every answer must arrive before the console waits for the next line,
// or the driver would wait for ever; here it gives up after a generous timeout
// and the test fails. The bytes must be those of the same input fed at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view prompt = "Enter DBMS Commands: ";
constexpr int answerTimeoutMs = 60'000;

// A working folder of its own, removed afterwards.
class Folder {
public:
    Folder() : path(freshFolder("reldb-pipes")) {}
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& get() const { return path; }

private:
    fs::path path;
};

// The binary with a pipe on each of its standard input and output.
class PipedConsole {
public:
    explicit PipedConsole(const fs::path& folder, std::optional<rlim_t> addressSpace = std::nullopt) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || chdir(folder.c_str()) != 0) _exit(126);
            close(in[1]);
            close(out[0]);
            if (addressSpace) {
                const rlimit limit{*addressSpace, *addressSpace};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
            }
            execl(RELDB_BINARY, RELDB_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toConsole = in[1];
        fromConsole = out[0];
    }
    ~PipedConsole() {
        if (toConsole >= 0) close(toConsole);
        close(fromConsole);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    PipedConsole(const PipedConsole&) = delete;
    PipedConsole& operator=(const PipedConsole&) = delete;

    void write(std::string_view bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(toConsole, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("writing to the console failed");
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until more has come and everything read so far ends with the
    // prompt; false when the output ends first or nothing comes in time.
    bool readToPrompt() {
        const std::size_t before = received.size();
        while (received.size() == before || !received.ends_with(prompt)) {
            if (!readSome()) return false;
        }
        return true;
    }

    // Closes the console's input and reads to the end of its output.
    void closeInput() {
        close(toConsole);
        toConsole = -1;
    }
    bool readToEnd() {
        while (readSome()) {
        }
        return outputEnded;
    }

    // The exit status, or -1 when the process did not exit by itself.
    int wait() {
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        ended = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    const std::string& output() const { return received; }

private:
    bool readSome() {
        pollfd ready{fromConsole, POLLIN, 0};
        const int polled = poll(&ready, 1, answerTimeoutMs);
        if (polled < 0 && errno == EINTR) return true;
        if (polled <= 0) return false;  // nothing came: the console is waiting too
        char buffer[1 << 16];
        const ssize_t n = read(fromConsole, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) {
            outputEnded = true;
            return false;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid = -1;
    int toConsole = -1;
    int fromConsole = -1;
    bool ended = false;
    bool outputEnded = false;
    std::string received;
};

// The output of the same input fed at once, cut after each prompt: the
// answers the driver must see, one per line, the first prompt first.
std::vector<std::string> answersOf(const std::string& input, const std::vector<std::string>& files = {}) {
    Folder folder;
    for (std::size_t i = 0; i + 1 < files.size(); i += 2)
        writeFile(folder.get() / files[i], files[i + 1]);
    const std::string output = runner::run(RELDB_BINARY, folder.get(), input).output;
    std::vector<std::string> answers;
    std::size_t from = 0;
    for (std::size_t at; (at = output.find(prompt, from)) != std::string::npos; from = at + prompt.size())
        answers.push_back(output.substr(from, at + prompt.size() - from));
    answers.push_back(output.substr(from));
    return answers;
}

std::string rowsOf(std::string_view relation, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "INSERT INTO " + std::string(relation) + " VALUES FROM ( " + std::to_string(i) + " , \"n" +
                 std::to_string(i % 7) + "\" ) ;\n";
    return lines;
}

// A session that shows every kind of answer: messages that end their line and
// messages that do not, empty and rejected lines, a replay, and answers far
// larger than one block of output.
const std::string schema = "CREATE TABLE R ( a INTEGER , b VARCHAR(8) ) ;\n";
const std::vector<std::string> sessionFiles = {"big.txt", schema + rowsOf("R", 8000)};
const std::vector<std::string> sessionLines = {
    "CREATE TABLE S ( a INTEGER , b VARCHAR(8) ) ;\n",
    "INSERT INTO S VALUES FROM ( 1 , \"one\" ) ;\n",
    "\n",
    "SHOW S\n",
    "T <- select ( a == \"1\" ) S ;\n",
    "SHOW nowhere ;\n",
    "SHOW ( nowhere ) ;\n",
    "OPEN big ;\n",
    "SHOW R ;\n",
    "U <- R + T ;\n",
    "SHOW select ( a < \"3\" ) R ;\n",
    "SAVE copy ;\n",
    "V <- project ( b ) R ;\n",
};

TEST(PipeDriver, SeesEveryAnswerBeforeTheConsoleWaits) {
    std::string all;
    for (const std::string& line : sessionLines)
        all += line;
    const std::vector<std::string> expected = answersOf(all + "EXIT ;\n", sessionFiles);
    ASSERT_EQ(expected.size(), sessionLines.size() + 2);

    Folder folder;
    writeFile(folder.get() / sessionFiles[0], sessionFiles[1]);
    PipedConsole console(folder.get());
    ASSERT_TRUE(console.readToPrompt()) << "no first prompt";
    std::string seen = expected[0];
    for (std::size_t i = 0; i < sessionLines.size(); ++i) {
        console.write(sessionLines[i]);
        ASSERT_TRUE(console.readToPrompt()) << "no answer to " << sessionLines[i];
        seen += expected[i + 1];
        ASSERT_EQ(console.output().size(), seen.size()) << "after " << sessionLines[i];
        ASSERT_TRUE(console.output() == seen) << "after " << sessionLines[i];
    }
    console.write("EXIT ;\n");
    ASSERT_TRUE(console.readToEnd());
    EXPECT_EQ(console.wait(), 0);
    EXPECT_TRUE(console.output() == seen + expected.back());
}

// A complete line that is already at hand is read without waiting, and the
// answers before it must still arrive when the console then waits in the
// middle of the next line.
TEST(PipeDriver, LineSplitAcrossWritesAfterAnAnswer) {
    const std::vector<std::string> expected = answersOf(schema + "SHOW R ;\nSHOW R ;\n");
    Folder folder;
    PipedConsole console(folder.get());
    console.write(schema + "SHOW R ;\nSHO");
    ASSERT_TRUE(console.readToPrompt());
    while (console.output().size() < expected[0].size() + expected[1].size() + expected[2].size()) {
        ASSERT_TRUE(console.readToPrompt()) << "the answers before the split line did not arrive";
    }
    console.write("W R ;\n");
    ASSERT_TRUE(console.readToPrompt());
    console.closeInput();
    ASSERT_TRUE(console.readToEnd());
    EXPECT_EQ(console.wait(), 0);
    EXPECT_EQ(console.output(), expected[0] + expected[1] + expected[2] + expected[3]);
}

// Every way the run ends writes out what is buffered: end of input, a fatal
// stop, and a fatal stop inside a replay.
TEST(PipeDriver, EveryEndWritesOutTheRest) {
    struct End {
        std::string last;
        int status;
    };
    const std::vector<End> ends = {
        {"", 0},
        {"R <- project a R ;\n", 1},
        {"nothing here ;\n", 1},
        {"OPEN fatal ;\n", 1},
    };
    // The rows come from a file, so that the driver's input stays small while
    // the output is many blocks long.
    const std::vector<std::string> files = {"start.txt", schema + rowsOf("R", 2000), "fatal.txt",
                                            rowsOf("R", 3000) + "S <- select ( b < \"1\" ) R ;\n"};
    for (const End& end : ends) {
        SCOPED_TRACE(end.last);
        const std::string input = "OPEN start ;\n" + end.last;
        std::string whole;
        for (const std::string& answer : answersOf(input, files))
            whole += answer;
        Folder folder;
        for (std::size_t i = 0; i + 1 < files.size(); i += 2)
            writeFile(folder.get() / files[i], files[i + 1]);
        PipedConsole console(folder.get());
        console.write(input);
        console.closeInput();
        ASSERT_TRUE(console.readToEnd());
        EXPECT_EQ(console.wait(), end.status);
        EXPECT_TRUE(console.output() == whole) << console.output().size() << " bytes, " << whole.size() << " expected";
    }
}

// An allocation that fails ends the run without unwinding the console loop:
// what was written before it must not be lost in the buffer.
TEST(PipeDriver, AllocationFailureKeepsTheOutputBeforeIt) {
    if (runner::sanitized) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
    const std::string start = "CREATE TABLE R ( a INTEGER ) ;\n" + [] {
        std::string rows;
        for (int i = 0; i < 100; ++i)
            rows += "INSERT INTO R VALUES FROM ( " + std::to_string(i) + " ) ;\n";
        return rows;
    }();
    std::string before;
    for (const std::string& answer : answersOf(start))
        before += answer;
    Folder folder;
    PipedConsole console(folder.get(), rlim_t{512} << 20);
    console.write(start + "P <- R * ( R * ( R * R ) ) ;\nEXIT ;\n");
    console.closeInput();
    ASSERT_TRUE(console.readToEnd());
    console.wait();
    EXPECT_TRUE(console.output().starts_with(before + "Passing query to dbEngine.\n"))
        << console.output().size() << " bytes, at least " << before.size() << " expected";
}

}  // namespace
