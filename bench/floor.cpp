// The floor of loading a database file: read every line, keep it, and write
// the message the console writes for each statement, with the same flush. A
// replay that does less than this cannot exist. With --no-flush the messages
// are written without the flushes, to show what the flushes cost.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const bool flush = !(argc == 3 && std::string_view(argv[2]) == "--no-flush");
    if (argc != 2 && flush) {
        std::cerr << "usage: reldb_floor FILE [--no-flush]\n";
        return 2;
    }
    std::ios::sync_with_stdio(false);
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "reldb_floor: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view keyword = std::string_view(line).substr(0, line.find(' '));
        std::cout << "\nPassing the following arguments to dbEngine: \nCommand: " << keyword << '\n';
        if (flush) std::cout.flush();
        lines.push_back(std::move(line));
    }
    std::cout << "Kept " << lines.size() << " lines.\n";
    return 0;
}
