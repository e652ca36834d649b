// reldb-csv import of one CSV file with many columns: the header's checks (a
// name seen twice, a key column) are linear in the number of columns, so the
// time per column stays flat as the columns grow (the complexity line says
// O(N)). One header row and one data row; the database goes to a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "csv/Convert.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own, removed at the end.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "reldb-csvwide-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

void ImportWideFile(benchmark::State& state) {
    const auto columns = static_cast<std::size_t>(state.range(0));
    const Scratch scratch;
    const fs::path csvFile = scratch.path / "wide.csv";
    {
        std::ofstream out(csvFile);
        for (std::size_t i = 0; i < columns; ++i)
            out << (i ? ",c" : "c") << i;
        out << '\n';
        for (std::size_t i = 0; i < columns; ++i)
            out << (i ? "," : "") << i;
        out << '\n';
    }
    csvconv::ImportOptions options;
    options.files = {csvFile.string()};
    options.output = (scratch.path / "wide.txt").string();
    options.keys = {"c0", "c1"};
    for (auto _ : state)
        csvconv::importCsv(options, stderr);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * columns));
}

BENCHMARK(ImportWideFile)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
