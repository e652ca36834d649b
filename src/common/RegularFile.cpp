/*
 * Opens a path, keeps it only when the opened file is a regular one, and serves its bytes as a
 * stream buffer. The constructor either leaves an open descriptor and an empty buffer or records
 * the error; underflow() then refills that buffer on demand. Errors of opening and of reading
 * share one field, and a stream sees a read error as end of file, so failed() must be asked again
 * after the last read.
 */
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace regularfile {

namespace {

constexpr std::size_t bufferSize = std::size_t{1} << 16;

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "regular file"; }
    std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code notRegular() {
    // Error categories compare by address, so every code must refer to this one object.
    static const Category category;
    return {1, category};
}

bool replaceable(const std::string& path) {
    struct stat status {};
    // A path that stat() cannot examine, such as one that does not exist yet, counts as
    // replaceable.
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

Input::Input(const std::string& path) {
    // open() stops at the first zero byte, so without this test a name such as "a\0b" would open
    // the file "a".
    if (path.find('\0') != std::string::npos) {
        failure = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    // Non-blocking, so that a FIFO without a writer does not hold the open.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        failure = std::error_code(errno, std::generic_category());
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        failure = std::error_code(errno, std::generic_category());
    } else if (!S_ISREG(status.st_mode)) {
        failure = S_ISDIR(status.st_mode) ? std::make_error_code(std::errc::is_a_directory) : notRegular();
    }
    if (failure) {
        ::close(descriptor);
        // Keeps the destructor from closing the number twice and makes underflow() report end of
        // file.
        descriptor = -1;
        return;
    }
    openedSize = status.st_size;
    // Reads of a regular file never wait; the flag is cleared all the same.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    buffer = std::make_unique<char[]>(bufferSize);
    // An empty get area makes the first read call underflow().
    setg(buffer.get(), buffer.get(), buffer.get());
}

Input::~Input() {
    if (descriptor >= 0) ::close(descriptor);
}

bool Input::shrunk() const {
    struct stat status {};
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && status.st_size < openedSize;
}

Input::int_type Input::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (descriptor < 0) return traits_type::eof();
    while (true) {
        const ssize_t count = ::read(descriptor, buffer.get(), bufferSize);
        if (count > 0) {
            setg(buffer.get(), buffer.get(), buffer.get() + count);
            return traits_type::to_int_type(*gptr());
        }
        // A signal arrived before any byte was read; this is neither an error nor the end.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failure = std::error_code(errno, std::generic_category());
        return traits_type::eof();
    }
}

}  // namespace regularfile
