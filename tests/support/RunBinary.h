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
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace runner {

// Whether the binary under test is built with AddressSanitizer (the suites
// are built as it is): it reserves terabytes of address space at start, so it
// cannot run under an address-space limit, and it runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

inline constexpr uid_t unprivilegedId = 65534;

// Whether runs as a user that permissions stop can be made: always when the
// tests do not run as root, and as root when it may change its user.
inline bool unprivilegedRunsPossible() {
    if (geteuid() != 0) return true;
    static const bool possible = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            const bool dropped =
                setgroups(0, nullptr) == 0 && setgid(unprivilegedId) == 0 && setuid(unprivilegedId) == 0;
            _exit(dropped ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return possible;
}

// The binary, or, when the tests run as root, a copy of it that the
// unprivileged user can run, since it may not reach the build folder. Each
// binary is copied once, into a folder that is removed when the tests end.
inline std::string runnableUnprivileged(const std::string& binary) {
    namespace fs = std::filesystem;
    if (geteuid() != 0) return binary;
    struct Copies {
        fs::path folder;
        std::map<std::string, std::string> made;
        ~Copies() {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    };
    static Copies copies;
    if (copies.folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "reldb-binaries-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        copies.folder = pattern;
    }
    auto [copy, added] = copies.made.try_emplace(binary);
    if (added) {
        const fs::path target = copies.folder / fs::path(binary).filename();
        fs::copy_file(binary, target);
        constexpr fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(copies.folder, readAndRun);
        fs::permissions(target, readAndRun);
        copy->second = target.string();
    }
    return copy->second;
}

struct Options {
    std::vector<std::string> arguments;       // after the program name
    bool mergeStandardError = false;          // standard error into the output, as a terminal shows both
    bool captureStandardError = false;        // standard error into Result::error
    std::optional<rlim_t> fileSizeLimit;      // bytes, as `ulimit -f` sets it
    std::optional<rlim_t> addressSpaceLimit;  // bytes, as `ulimit -v` sets it
    bool unprivileged = false;                // as uid/gid 65534 when running as root
    bool discardOutput = false;
    // Standard output to this path instead, or closed when it is empty; the
    // output collected is then standard error.
    std::optional<std::string> standardOutputTo;
    // A cgroup folder the binary runs in (its pid goes into cgroup.procs).
    std::optional<std::filesystem::path> cgroup;
    // Called about every 100 microseconds while the binary runs, with its pid,
    // when the output is discarded.
    std::function<void(pid_t)> watch;
};

struct Result {
    bool exited = false;
    int status = -1;  // exit status, or the signal number when !exited
    std::string output;
    std::string error;  // standard error, when captured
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

    // Standard error into memory too, read once the binary has ended.
    const int err = options.captureStandardError ? memfd_create("reldb-stderr", 0) : -1;
    if (options.captureStandardError && err < 0) throw std::runtime_error("memfd_create failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = options.discardOutput ? open("/dev/null", O_WRONLY) : pipeEnds[1];
        if (err >= 0 && dup2(err, 2) < 0) _exit(126);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(folder.c_str()) != 0) _exit(126);
        // SIGINT as a shell gives it to a program it starts in the foreground,
        // also when the tests themselves run where it is ignored.
        signal(SIGINT, SIG_DFL);
        if (options.mergeStandardError && dup2(out, 2) < 0) _exit(126);
        if (options.standardOutputTo) {
            if (dup2(out, 2) < 0) _exit(126);
            close(1);
            if (!options.standardOutputTo->empty() && open(options.standardOutputTo->c_str(), O_WRONLY) != 1)
                _exit(126);
        }
        if (!options.discardOutput) close(pipeEnds[0]);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (options.addressSpaceLimit) {
            const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (options.cgroup) {
            const std::string pid = std::to_string(getpid());
            const int procs = open((*options.cgroup / "cgroup.procs").c_str(), O_WRONLY);
            if (procs < 0 || write(procs, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) _exit(126);
            close(procs);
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
    if (err >= 0) {
        lseek(err, 0, SEEK_SET);
        char buffer[1 << 12];
        ssize_t n;
        while ((n = read(err, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) result.error.append(buffer, static_cast<std::size_t>(n));
        }
        close(err);
    }
    result.exited = WIFEXITED(raw);
    result.status = result.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    return result;
}

}  // namespace runner
