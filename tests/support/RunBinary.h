#pragma once

// Runs the real binary the way every suite that runs it does: in a folder,
// with standard input from memory and standard output collected, and its end
// reported as an exit status or a signal.

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace runner {

inline constexpr uid_t unprivilegedId = 65534;

struct Options {
    std::vector<std::string> arguments;   // after the program name
    bool mergeStandardError = false;      // standard error into the output, as a terminal shows both
    std::optional<rlim_t> fileSizeLimit;  // bytes, as `ulimit -f` sets it
    bool unprivileged = false;            // as uid/gid 65534 when running as root
    bool discardOutput = false;
    // Called about every 100 microseconds while the binary runs, with its pid,
    // when the output is discarded.
    std::function<void(pid_t)> watch;
};

struct Result {
    bool exited = false;
    int status = -1;  // exit status, or the signal number when !exited
    std::string output;
};

// Runs the binary in the folder with the bytes as its standard input. When
// `unprivileged`, the binary must be where that user can run it.
inline Result run(const std::string& binary, const std::filesystem::path& folder, std::string_view input,
                  const Options& options = {}) {
    // Standard input from memory, so that no input file sits in any folder.
    const int in = memfd_create("reldb-stdin", 0);
    if (in < 0) throw std::runtime_error("memfd_create failed");
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(in, input.data() + done, input.size() - done);
        if (n <= 0) throw std::runtime_error("writing the input failed");
        done += static_cast<std::size_t>(n);
    }
    lseek(in, 0, SEEK_SET);
    // Standard output through a pipe: a file size limit does not apply to it.
    int pipeEnds[2] = {-1, -1};
    if (!options.discardOutput && pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = options.discardOutput ? open("/dev/null", O_WRONLY) : pipeEnds[1];
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(folder.c_str()) != 0) _exit(126);
        if (options.mergeStandardError && dup2(out, 2) < 0) _exit(126);
        if (!options.discardOutput) close(pipeEnds[0]);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (options.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(unprivilegedId) != 0 || setuid(unprivilegedId) != 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& argument : options.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(in);
    Result result;
    int raw = 0;
    if (options.discardOutput) {
        while (waitpid(pid, &raw, WNOHANG) == 0) {
            if (options.watch) options.watch(pid);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    } else {
        close(pipeEnds[1]);
        char buffer[1 << 16];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    result.exited = WIFEXITED(raw);
    result.status = result.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    return result;
}

}  // namespace runner
