// Keeps the docs true: the sessions that README.md and the manual page show,
// and every example script, run against the real binary and must print
// exactly what the docs show, with the exit status they give.
//
// README.md marks its blocks with HTML comments, each followed by a fenced
// block:
//   <!-- reldb-input SESSION [dir=NAME] -->   lines typed, one step
//   <!-- reldb-output SESSION [status=N] -->  what that step prints
//   <!-- reldb-file SESSION FILE -->          FILE's content after SESSION
// The steps of a session are one run: their inputs are fed in order and their
// outputs are read in order. An output block holds the bytes between its
// fences minus the line feed that ends its last line, so an output that ends
// with the prompt ends the block, and one that ends with a line end shows an
// empty last line. Sessions run in the order they first appear, each in a
// fresh working directory; sessions of the same dir=NAME share one.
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
    std::string kind;  // input, output or file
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
    static const std::regex marker(R"(<!-- reldb-(input|output|file) (\S+)(.*) -->)");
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
    std::string input;
    std::string output;
    int status = 0;
    std::string dir;
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<Session> sessionsOf(const std::vector<Block>& blocks) {
    std::vector<Session> sessions;
    auto find = [&](const std::string& name) -> Session& {
        for (Session& session : sessions) {
            if (session.name == name) return session;
        }
        sessions.push_back(Session{name, {}, {}, 0, {}, {}});
        return sessions.back();
    };
    for (const Block& block : blocks) {
        Session& session = find(block.session);
        if (auto dir = block.attributes.find("dir"); dir != block.attributes.end()) session.dir = dir->second;
        if (auto status = block.attributes.find("status"); status != block.attributes.end())
            session.status = std::stoi(status->second);
        if (block.kind == "input") {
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

// Runs the binary in the directory with the input on its standard input.
RunResult runBinary(const fs::path& workDir, const std::string& input) {
    const runner::Result result = runner::run(RELDB_BINARY, workDir, input);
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
        EXPECT_FALSE(session.input.empty()) << "a session without input";
        fs::path workDir = root / ("run-" + std::to_string(i));
        if (!session.dir.empty())
            workDir = sharedDirs.emplace(session.dir, root / ("dir-" + session.dir)).first->second;
        fs::create_directories(workDir);
        const RunResult run = runBinary(workDir, session.input);
        EXPECT_EQ(run.status, session.status);
        EXPECT_EQ(run.output, session.output);
        for (const auto& [name, bytes] : session.files) {
            EXPECT_TRUE(fs::exists(workDir / name)) << name;
            EXPECT_EQ(readFile(workDir / name), bytes) << name;
        }
    }
    fs::remove_all(root);
}

TEST(Readme, SessionsPrintWhatTheReadmeShows) {
    const std::vector<Session> sessions = sessionsOf(markdownBlocks(readFile(RELDB_README)));
    ASSERT_FALSE(sessions.empty()) << "no marked session in " RELDB_README;
    checkSessions(sessions);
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
