#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// What the fuzzers share: a scratch folder of their own to work in, and a
// command line whose paths still mean what they meant where it was given.
namespace fuzzsupport {

inline std::filesystem::path& scratchFolder() {
    static std::filesystem::path folder;
    return folder;
}

// Makes a private folder in TMPDIR (or /tmp), named after the prefix, and
// moves into it; it is removed when the process ends.
inline void enterScratchFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzzer: private working folder");
        std::abort();
    }
    scratchFolder() = pattern;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(scratchFolder(), error);
    });
}

// Removes everything in the scratch folder.
inline void emptyScratchFolder() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

// libFuzzer reads its arguments after this start-up hook, which moves to the
// private folder: paths given relative to the folder the fuzzer was started in
// (inputs, corpus folders, and the path options) are made absolute first, and
// findings are written there unless an artifact prefix says otherwise.
inline void absolutePaths(int* argc, char*** argv) {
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

}  // namespace fuzzsupport
