#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace csvconv {

// Where the converter writes: standard output, or a file that is written under
// a temporary name beside its target and renamed into place at the end, so
// that a refused or failed run leaves no file and replaces none. A temporary
// not renamed into place is removed.
class Output {
public:
    Output();  // standard output
    explicit Output(std::string path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Buffered; throws DataError when the bytes cannot be written.
    void write(std::string_view bytes);
    // Writes what is buffered and, for a file, closes it.
    void commit();
    // For a file: renames the committed temporary into place.
    void rename();
    const std::string& name() const { return target; }

private:
    void flush();

    std::string target;
    std::string temporary;
    std::FILE* file = nullptr;
    std::string buffer;
    bool committed = false;
};

}  // namespace csvconv
