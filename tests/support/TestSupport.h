#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the suites that run the real binary.

// A parameterised test's name from a file name: GoogleTest accepts only
// letters, digits and underscores.
inline std::string paramName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The bytes of a file, exactly; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void fileWithMode(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
    writeFile(path, bytes);
    std::filesystem::permissions(path, mode);
}

inline constexpr std::filesystem::perms readOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// The names of the entries in the folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a folder holds, entry by entry and without following links: each file
// with its mode and bytes, each folder with its mode, each link with the path
// it holds.
using Snapshot = std::map<std::string, std::string>;

inline std::string octal(std::filesystem::perms mode) {
    std::ostringstream text;
    text << std::oct << std::setw(4) << std::setfill('0') << static_cast<unsigned>(mode & std::filesystem::perms::mask);
    return text.str();
}

inline std::string fileEntry(std::filesystem::perms mode, std::string_view bytes) {
    return "file " + octal(mode) + " " + std::string(bytes);
}

inline Snapshot snapshot(const std::filesystem::path& folder) {
    Snapshot found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        const std::filesystem::file_status status = entry.symlink_status();
        if (std::filesystem::is_symlink(status)) {
            found[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
        } else if (std::filesystem::is_directory(status)) {
            found[name] = "folder " + octal(status.permissions());
        } else if (!std::filesystem::is_regular_file(status)) {
            found[name] = "special " + octal(status.permissions());  // a FIFO, say: never read
        } else {
            found[name] = fileEntry(status.permissions(), readFile(entry.path()));
        }
    }
    return found;
}

// The mode a new file gets from this process's umask, which the binary inherits.
inline std::filesystem::perms newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<std::filesystem::perms>(0666 & ~mask);
}

// A new, empty folder in the temporary directory, its name the prefix and a
// unique suffix.
inline std::filesystem::path freshFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// What the console prints, as the suites that run it expect it.
namespace printed {

inline const std::string prompt = "Enter DBMS Commands: ";
inline const std::string queryHeader = "Passing query to dbEngine.\n";

// The line that a statement of the keyword prints before its answer.
inline std::string command(std::string_view keyword) {
    return "\nPassing the following arguments to dbEngine: \nCommand: " + std::string(keyword) + "\n";
}

struct Column {
    std::string name;
    std::string type;  // as shown: INTEGER, VARCHAR(8)
    std::vector<std::string> cells;
};

// What SHOW prints for a relation.
inline std::string shown(std::string_view name, const std::vector<Column>& columns) {
    std::string out = "--------------------------\n" + std::string(name) + "\n";
    for (const Column& column : columns) {
        out += "-------------\n" + column.name + "\n" + column.type + "\n\n";
        for (const std::string& cell : column.cells)
            out += cell + "\n";
        out += "-------------\n";
    }
    return out + "--------------------------\n";
}

}  // namespace printed
