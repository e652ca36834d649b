// Runs every transcript in the cases folder against the real binary: fresh
// working directory, real standard input, exact standard output and status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Turns each case file into a parameterised test. The sorted stems of the .case files become the
// test parameters, and each test reads its file back, parses it into one Transcript and runs the
// binary twice per input, without and then with --hints. The Transcript is read-only after
// parsing, and each run builds its own folder from it, so no run sees files left by another.
struct Transcript {
    std::vector<std::string> inputs;  // one run each, all expecting the same
    std::vector<std::string> arguments;
    std::string output;
    std::string error;
    // A case with no status section expects 0, just as one with no error section expects empty
    // standard error.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> expectedFiles;
    std::vector<std::string> absentFiles;
    std::vector<std::string> commands;
};

// Splits a case file into its sections; see README.md for the format.
Transcript parseTranscript(const std::string& text) {
    Transcript transcript;
    std::string marker;
    std::string body;
    bool inSection = false;
    // Stores the section collected so far under its marker, then empties the body for the next
    // one. It does nothing before the first marker.
    auto finish = [&]() {
        if (!inSection) return;
        // Drops one newline only, the one that ends the section's last line. A body of "a\n"
        // becomes "a", so content that itself ends with a newline needs an extra blank line in the
        // case file: "a\n\n" gives "a\n".
        if (!body.empty() && body.back() == '\n') body.pop_back();
        if (marker == "input") {
            transcript.inputs.push_back(body);
        } else if (marker == "arguments") {
            // One argument per line, so an argument may contain spaces; an empty section adds
            // none.
            std::istringstream lines(body);
            for (std::string argument; std::getline(lines, argument);)
                transcript.arguments.push_back(argument);
        } else if (marker == "output") {
            transcript.output = body;
        } else if (marker == "error") {
            // Puts back the newline removed above, so unlike output, an error section needs no
            // extra blank line.
            transcript.error = body + "\n";
        } else if (marker == "status") {
            transcript.status = std::stoi(body);
        } else if (marker.rfind("file ", 0) == 0) {
            transcript.files.emplace_back(marker.substr(5), body);
        } else if (marker.rfind("expect-file ", 0) == 0) {
            transcript.expectedFiles.emplace_back(marker.substr(12), body);
        } else if (marker.rfind("no-file ", 0) == 0) {
            transcript.absentFiles.push_back(marker.substr(8));
        } else if (marker == "command") {
            transcript.commands.push_back(body);
        } else {
            ADD_FAILURE() << "unknown section: " << marker;
        }
        body.clear();
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text: for "ab\ncd" the starts are 0
        // and 3, then 5 ends the loop.
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, next - start);
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.pop_back();
        // Any line that begins with this prefix starts a new section, so no body can contain such
        // a line.
        if (bare.rfind("--- ", 0) == 0) {
            finish();
            marker = bare.substr(4);
            inSection = true;
        } else if (inSection) {
            body += line;
        }
        start = next;
    }
    // No marker follows the last section, so it is stored here.
    finish();
    return transcript;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RELDB_CASES_DIR)) {
        if (entry.path().extension() == ".case") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no specified order; sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

class TranscriptTest : public testing::TestWithParam<std::string> {};

// One run of the binary on one input of the case, in a fresh directory. With
// `hinted`, the run has --hints too: standard output, the status and the
// files are the same, and standard error is not compared.
void runOnce(const Transcript& transcript, const std::string& input, bool hinted = false) {
    std::string pattern = (fs::temp_directory_path() / "reldb-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path may be taken from pattern only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const auto& [name, bytes] : transcript.files)
        writeFile(dir / name, bytes);
    // Commands run after the files are written, so they can act on them. Each gets its own shell,
    // hence the cd every time.
    for (const auto& command : transcript.commands) {
        const std::string shell = "cd '" + dir.string() + "' && " + command;
        ASSERT_EQ(std::system(shell.c_str()), 0) << command;
    }

    runner::Options options;
    options.arguments = transcript.arguments;
    if (hinted) options.arguments.push_back("--hints");
    options.captureStandardError = true;
    const runner::Result run = runner::run(RELDB_BINARY, dir, input, options);
    EXPECT_TRUE(run.exited) << "the binary was ended by signal " << run.status;
    EXPECT_EQ(run.status, transcript.status);
    EXPECT_EQ(run.output, transcript.output);
    if (!hinted) {
        EXPECT_EQ(run.error, transcript.error);
    }
    for (const auto& [name, bytes] : transcript.expectedFiles) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(readFile(dir / name), bytes) << name;
    }
    for (const auto& name : transcript.absentFiles)
        EXPECT_FALSE(fs::exists(dir / name)) << name;

    // Commands or the run may leave entries without permissions, which could make the removal
    // fail.
    std::system(("chmod -R u+rwx '" + dir.string() + "'").c_str());
    fs::remove_all(dir);
}

TEST_P(TranscriptTest, MatchesExactly) {
    const fs::path casePath = fs::path(RELDB_CASES_DIR) / (GetParam() + ".case");
    const Transcript transcript = parseTranscript(readFile(casePath));
    // Without an input the loop would run nothing and the case would pass unchecked.
    ASSERT_FALSE(transcript.inputs.empty()) << "a case without input";
    for (std::size_t i = 0; i < transcript.inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i + 1) + " of " + std::to_string(transcript.inputs.size()));
        runOnce(transcript, transcript.inputs[i]);
        SCOPED_TRACE("with --hints");
        runOnce(transcript, transcript.inputs[i], true);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptTest, testing::ValuesIn(caseNames()), paramName);

}  // namespace
