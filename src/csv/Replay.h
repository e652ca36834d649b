#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The converter's one window on the console's library: a database file replayed
// exactly as the console's OPEN replays it, and its relations read back.
namespace csvconv {

// A relation as the export reads it.
struct TableView {
    std::vector<std::string> header;  // attribute names, in order
    std::size_t rows = 0;
    std::function<std::string_view(std::size_t row, std::size_t column)> cell;
    // The cells of a column from row `first` on, one for each element of
    // `cells`: a call per block of rows instead of one per cell.
    // REQUIRES: first + cells.size() <= rows.
    std::function<void(std::size_t column, std::size_t first, std::span<std::string_view> cells)> cells;
};

class ReplayedDatabase {
public:
    // Replays the file as the console's OPEN replays it, showing nothing
    // (replayQuietly, parser/Session.h). Throws DataError when the file cannot
    // be read or a replayed line ends the console's run.
    explicit ReplayedDatabase(const std::string& file);
    ~ReplayedDatabase();
    ReplayedDatabase(const ReplayedDatabase&) = delete;
    ReplayedDatabase& operator=(const ReplayedDatabase&) = delete;

    // The names of the relations, each once, in the order of their first relation.
    std::vector<std::string> relationNames() const;
    bool has(const std::string& name) const;
    // The relation that lookups by the name find: the earliest of that name.
    // REQUIRES: has(name); the view is valid while this database lives.
    TableView table(const std::string& name) const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};

}  // namespace csvconv
