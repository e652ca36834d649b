// Keeps the docs true: the sessions that README.md, the pages in docs/ and
// the manual page show, and every example script, run against the real binary
// and must print exactly what the docs show, with the exit status they give.
//
// A markdown page marks its blocks with HTML comments, each followed by a
// fenced block:
//   <!-- reldb-session SESSION [dir=NAME] [status=N] -->
//       a run as a terminal shows it: each prompt is followed by the line
//       typed after it, and the output follows. A first line "$ COMMAND"
//       says how the run starts: `make run`, or reldb (any path ending in
//       reldb) with its arguments. A last prompt with nothing typed after it
//       is where the input ends.
//   <!-- reldb-input SESSION [dir=NAME] -->   lines typed, one step
//   <!-- reldb-output SESSION [status=N] -->  what that step prints
//   <!-- reldb-file SESSION FILE -->          FILE's content after SESSION
// The blocks of a session are one run, in order: the terminal blocks are read
// as one text; input blocks are fed in order and output blocks read in order.
// An output block holds the bytes between its fences minus the line feed that
// ends its last line, so an output that ends with the prompt ends the block,
// and one that ends with a line end shows an empty last line. Sessions run in
// the order they first appear, each in a fresh working directory; sessions of
// the same dir=NAME share one. Standard error is read with standard output,
// as a terminal shows both.
// The manual page marks its example with `.\" reldb-input SESSION` and
// `.\" reldb-output SESSION` comments, each followed by an .EX/.EE block.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Block {
    std::string kind;  // session, input, output or file
    std::string session;
    std::map<std::string, std::string> attributes;
    std::vector<std::string> words;  // arguments without "=" (the file name)
    std::string content;             // every line followed by a line feed
    std::size_t line = 0;            // of the marker, counted from 1
};

// Splits the arguments of a marker into words and key=value attributes.
void readArguments(const std::string& arguments, Block& block) {
    std::istringstream words(arguments);
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            block.words.push_back(word);
        } else {
            block.attributes[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
}

// The blocks of a markdown file: a marker comment, then a ``` fenced block.
std::vector<Block> markdownBlocks(const std::string& text) {
    static const std::regex marker(R"(<!-- reldb-(session|input|output|file) (\S+)(.*) -->)");
    const std::vector<std::string> lines = splitLines(text);
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(lines[i], match, marker)) continue;
        Block block{match[1], match[2], {}, {}, {}, i + 1};
        readArguments(match[3], block);
        if (i + 1 >= lines.size() || lines[i + 1].rfind("```", 0) != 0) {
            ADD_FAILURE() << "line " << block.line << ": no fenced block after the marker";
            continue;
        }
        std::size_t j = i + 2;
        for (; j < lines.size() && lines[j] != "```"; ++j)
            block.content += lines[j] + '\n';
        if (j == lines.size()) ADD_FAILURE() << "line " << block.line << ": the fenced block is not closed";
        blocks.push_back(std::move(block));
        i = j;
    }
    return blocks;
}

// The text of one line of a no-fill roff block: the escapes the page uses for
// a backslash, a minus, a double quote and the zero-width mark.
std::optional<std::string> unescapeRoff(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const std::string rest = line.substr(i + 1);
        if (rest.rfind("e", 0) == 0) {
            text += '\\';
            i += 1;
        } else if (rest.rfind("-", 0) == 0) {
            text += '-';
            i += 1;
        } else if (rest.rfind("&", 0) == 0) {
            i += 1;
        } else if (rest.rfind("(dq", 0) == 0) {
            text += '"';
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// The blocks of a manual page: a marker comment, then an .EX/.EE block.
std::vector<Block> roffBlocks(const std::string& text) {
    static const std::regex marker(R"(\.\\" reldb-(input|output) (\S+)(.*))");
    const std::vector<std::string> lines = splitLines(text);
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(lines[i], match, marker)) continue;
        Block block{match[1], match[2], {}, {}, {}, i + 1};
        readArguments(match[3], block);
        if (i + 1 >= lines.size() || lines[i + 1] != ".EX") {
            ADD_FAILURE() << "line " << block.line << ": no .EX block after the marker";
            continue;
        }
        std::size_t j = i + 2;
        for (; j < lines.size() && lines[j] != ".EE"; ++j) {
            const auto line = unescapeRoff(lines[j]);
            if (!line) ADD_FAILURE() << "line " << j + 1 << ": an escape the check does not know";
            block.content += line.value_or("") + '\n';
        }
        if (j == lines.size()) ADD_FAILURE() << "line " << block.line << ": the .EX block is not closed";
        blocks.push_back(std::move(block));
        i = j;
    }
    return blocks;
}

struct Session {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    int status = 0;
    std::string dir;
    std::vector<std::pair<std::string, std::string>> files;
    std::string terminal;  // the text of its terminal blocks
};

const std::string prompt = "Enter DBMS Commands: ";

// The arguments of a "$ COMMAND" line: none for `make run`, the words after
// the program for reldb.
std::optional<std::vector<std::string>> commandArguments(const std::string& command) {
    std::istringstream stream(command);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words == std::vector<std::string>{"make", "run"}) return std::vector<std::string>{};
    if (words.empty() || !(words.front() == "reldb" || words.front().ends_with("/reldb"))) return std::nullopt;
    return std::vector<std::string>(words.begin() + 1, words.end());
}

// Splits what a terminal shows of a run into the command line, the lines
// typed (each after a prompt) and what the run printed (all the rest).
void readTerminal(std::string text, Session& session) {
    if (text.rfind("$ ", 0) == 0) {
        const std::size_t end = text.find('\n');
        const auto arguments = commandArguments(text.substr(2, end - 2));
        if (arguments) {
            session.arguments = *arguments;
        } else {
            ADD_FAILURE() << "session " << session.name << ": a run starts with make run or reldb";
        }
        text.erase(0, end + 1);
    }
    // Waiting at the last prompt, the run reads the end of its input.
    if (text.ends_with(prompt + "\n")) text.pop_back();
    for (std::size_t at = text.find(prompt); at != std::string::npos; at = text.find(prompt, at)) {
        at += prompt.size();
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        session.input += text.substr(at, end + 1 - at);
        text.erase(at, end + 1 - at);
    }
    session.output = text;
}

std::vector<Session> sessionsOf(const std::vector<Block>& blocks) {
    std::vector<Session> sessions;
    auto find = [&](const std::string& name) -> Session& {
        for (Session& session : sessions) {
            if (session.name == name) return session;
        }
        sessions.push_back(Session{name, {}, {}, {}, 0, {}, {}, {}});
        return sessions.back();
    };
    for (const Block& block : blocks) {
        Session& session = find(block.session);
        if (auto dir = block.attributes.find("dir"); dir != block.attributes.end()) session.dir = dir->second;
        if (auto status = block.attributes.find("status"); status != block.attributes.end())
            session.status = std::stoi(status->second);
        if (block.kind == "session") {
            session.terminal += block.content;
        } else if (block.kind == "input") {
            session.input += block.content;
        } else if (block.kind == "output") {
            std::string output = block.content;
            if (!output.empty()) output.pop_back();
            session.output += output;
        } else if (block.words.size() == 1) {
            session.files.emplace_back(block.words.front(), block.content);
        } else {
            ADD_FAILURE() << "line " << block.line << ": a file block names one file";
        }
    }
    for (Session& session : sessions) {
        if (session.terminal.empty()) continue;
        if (!session.input.empty() || !session.output.empty())
            ADD_FAILURE() << "session " << session.name << ": terminal blocks and input or output blocks";
        readTerminal(session.terminal, session);
    }
    return sessions;
}

fs::path makeTemporaryDirectory(const std::string& label) {
    std::string pattern = (fs::temp_directory_path() / ("reldb-docs-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs the binary in the directory with the arguments and the input on its
// standard input; the output is standard output and standard error together.
RunResult runBinary(const fs::path& workDir, const std::string& input, const std::vector<std::string>& arguments = {}) {
    runner::Options options;
    options.arguments = arguments;
    options.mergeStandardError = true;
    const runner::Result result = runner::run(RELDB_BINARY, workDir, input, options);
    RunResult run;
    if (result.exited) run.status = result.status;
    run.output = result.output;
    return run;
}

// Runs every session of a document and compares output, status and files.
void checkSessions(const std::vector<Session>& sessions) {
    const fs::path root = makeTemporaryDirectory("sessions");
    ASSERT_FALSE(root.empty());
    std::map<std::string, fs::path> sharedDirs;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Session& session = sessions[i];
        SCOPED_TRACE("session " + session.name);
        EXPECT_FALSE(session.input.empty() && session.arguments.empty()) << "a session without input";
        fs::path workDir = root / ("run-" + std::to_string(i));
        if (!session.dir.empty())
            workDir = sharedDirs.emplace(session.dir, root / ("dir-" + session.dir)).first->second;
        fs::create_directories(workDir);
        const RunResult run = runBinary(workDir, session.input, session.arguments);
        EXPECT_EQ(run.status, session.status);
        EXPECT_EQ(run.output, session.output);
        for (const auto& [name, bytes] : session.files) {
            EXPECT_TRUE(fs::exists(workDir / name)) << name;
            EXPECT_EQ(readFile(workDir / name), bytes) << name;
        }
    }
    fs::remove_all(root);
}

// README.md and every page in docs/.
std::vector<std::string> markdownPages() {
    std::vector<std::string> pages{"README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(RELDB_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
    }
    std::sort(pages.begin() + 1, pages.end());
    return pages;
}

class MarkdownPage : public testing::TestWithParam<std::string> {};

TEST_P(MarkdownPage, SessionsPrintWhatThePageShows) {
    const std::vector<Session> sessions = sessionsOf(markdownBlocks(readFile(fs::path(RELDB_SOURCE_DIR) / GetParam())));
    if (GetParam() == "README.md") {
        ASSERT_FALSE(sessions.empty()) << "no marked session in README.md";
    }
    checkSessions(sessions);
}

INSTANTIATE_TEST_SUITE_P(Pages, MarkdownPage, testing::ValuesIn(markdownPages()), paramName);

// The terminal form: typed lines come out of the text, the rest is output.
TEST(TerminalBlocks, SplitIntoCommandInputAndOutput) {
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
        std::string input;
        std::string output;
    };
    for (const Case& c : std::vector<Case>{
             {"$ make run\nEnter DBMS Commands: SHOW R ;\nshown\nEnter DBMS Commands: \n",
              {},
              "SHOW R ;\n",
              "Enter DBMS Commands: shown\nEnter DBMS Commands: "},
             {"$ build/reldb x --version\nreldb 1\n", {"x", "--version"}, "", "reldb 1\n"},
             {"Enter DBMS Commands: \nERROR! missing semicolon Enter DBMS Commands: EXIT ;\n\nbye\n",
              {},
              "\nEXIT ;\n",
              "Enter DBMS Commands: ERROR! missing semicolon Enter DBMS Commands: \nbye\n"},
             {"Enter DBMS Commands: a <- R ;\nPassing query to dbEngine.\nEnter DBMS Commands: ",
              {},
              "a <- R ;\n",
              "Enter DBMS Commands: Passing query to dbEngine.\nEnter DBMS Commands: "},
         }) {
        SCOPED_TRACE(c.text);
        Session session;
        readTerminal(c.text, session);
        EXPECT_EQ(session.arguments, c.arguments);
        EXPECT_EQ(session.input, c.input);
        EXPECT_EQ(session.output, c.output);
    }
}

TEST(ManualPage, ExamplePrintsWhatThePageShows) {
    const std::vector<Session> sessions = sessionsOf(roffBlocks(readFile(RELDB_MANPAGE)));
    ASSERT_FALSE(sessions.empty()) << "no marked example in " RELDB_MANPAGE;
    checkSessions(sessions);
}

TEST(ManualPage, HeaderNamesTheProjectVersion) {
    const std::string page = readFile(RELDB_MANPAGE);
    const std::string header = page.substr(0, page.find("\n.SH"));
    EXPECT_NE(header.find("\n.TH RELDB 1 "), std::string::npos);
    EXPECT_NE(header.find("\"reldb " RELDB_VERSION "\""), std::string::npos) << header;
}

// Each examples/NAME-queries.txt with its examples/NAME-expected.txt.
std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    const std::string suffix = "-queries.txt";
    for (const auto& entry : fs::directory_iterator(RELDB_EXAMPLES_DIR)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > suffix.size() && file.ends_with(suffix))
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Examples, EveryScriptHasItsExpectedOutput) {
    const std::vector<std::string> names = exampleNames();
    EXPECT_GE(names.size(), 2U);
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(fs::path(RELDB_EXAMPLES_DIR) / (name + "-expected.txt"))) << name;
}

class ExampleScript : public testing::TestWithParam<std::string> {};

// Runs the script in a copy of the examples folder, as a user runs it from
// there: OPEN finds the saved databases in the working directory.
TEST_P(ExampleScript, PrintsTheExpectedOutput) {
    const fs::path source = RELDB_EXAMPLES_DIR;
    const fs::path root = makeTemporaryDirectory("example");
    ASSERT_FALSE(root.empty());
    const fs::path workDir = root / "examples";
    fs::copy(source, workDir, fs::copy_options::recursive);
    const RunResult run = runBinary(workDir, readFile(source / (GetParam() + "-queries.txt")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, readFile(source / (GetParam() + "-expected.txt")));
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ExampleScript, testing::ValuesIn(exampleNames()), paramName);

}  // namespace
