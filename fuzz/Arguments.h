#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The command line of a fuzzer that works in a scratch folder of its own.
namespace fuzzargs {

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

}  // namespace fuzzargs
