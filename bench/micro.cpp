// Micro-benchmarks of the relational operators and the condition evaluator on
// the benchmark's relations, loaded once from its database files:
//
//   reldb_bench --data=DIR [Google Benchmark flags]
//
// DIR holds rs.txt, ab.txt and t.txt as bench/gen.py writes them. Each
// iteration times the operator alone: building its result, not loading the operands and not
// destroying the result. The counter "rows" is the result's row count.
// bench/run.sh passes --benchmark_repetitions and reports the medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "engine/Grouping.h"
#include "engine/Joins.h"
#include "engine/Operators.h"
#include "parser/Evaluation.h"
#include "parser/Parser.h"

namespace {

// Swallows the console's messages while the files are replayed.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

DBEngine& engine() {
    static DBEngine instance;
    return instance;
}

const Relation& table(const char* name) {
    const Relation* relation = engine().findTable(name);
    if (!relation) {
        std::cerr << "reldb_bench: relation " << name << " was not loaded\n";
        std::exit(1);
    }
    return *relation;
}

// Times one call of `run` per iteration; the result is destroyed untimed.
template <typename Run>
void timeOperator(benchmark::State& state, Run run) {
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Relation result = run();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rows = result.rowCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Select(benchmark::State& state) {
    const Relation& r = table("R");
    // The whole-process select: id in the upper half of the id range, score
    // in the lower half.
    const std::string bound = "\"" + std::to_string(2 * r.rowCount()) + "\"";
    const TokenList tokens{"id", ">=", bound, "&&", "score", "<", "\"500000\""};
    timeOperator(state, [&] { return r.withRows(evaluateCondition(tokens, r).rows); });
}

void BM_Union(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& s = table("S");
    timeOperator(state, [&] { return unionOf(r, s).value; });
}

void BM_Difference(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& s = table("S");
    timeOperator(state, [&] { return differenceOf(r, s).value; });
}

void BM_Product(benchmark::State& state) {
    const Relation& a = table("A");
    const Relation& b = table("B");
    timeOperator(state, [&] { return productOf(a, b).value; });
}

void BM_Project(benchmark::State& state) {
    const Relation& r = table("R");
    const std::vector<std::string> names{"score", "name"};
    timeOperator(state, [&] { return projectionOf(names, r); });
}

// Operands derived from R once, before any timing.
struct Derived {
    Relation oneScore;  // the score of R's first row
    Relation scores;    // R's score alone: many repeats
};

const Derived& derived() {
    static const Derived operands = [] {
        const Relation& r = table("R");
        Relation oneScore = projectionOf(std::vector<std::string>{"score"}, r).withRows(std::vector<std::size_t>{0});
        return Derived{std::move(oneScore), projectionOf(std::vector<std::string>{"score"}, r)};
    }();
    return operands;
}

void BM_Intersect(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& s = table("S");
    timeOperator(state, [&] { return intersection(r, s).value; });
}

void BM_Join(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& t = table("T");
    timeOperator(state, [&] { return naturalJoin(r, t).value; });
}

// The whole-process select ( id == tid ) ( R * T2 ): the select's evaluation
// over the product's operands, which joins them.
void BM_FusedJoin(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& t2 = table("T2");
    const TokenList tokens{"id", "==", "tid"};
    timeOperator(state, [&] { return selectFromProduct(tokens, r, t2).release(); });
}

// The same as a query: its tokens read into an operator tree, rewritten and
// run. Against BM_FusedJoin, what the tree costs.
void BM_FusedJoinQuery(benchmark::State& state) {
    const TokenList tokens = tokenize("select ( id == tid ) ( R * T2 ) ;");
    timeOperator(state, [&] {
        TokenCursor cursor(tokens);
        return evaluateExpression(cursor, engine()).release();
    });
}

// A query over one-row relations: the reading, the tree and its run, nearly alone.
void BM_SmallQuery(benchmark::State& state) {
    const TokenList tokens = tokenize("rename ( a b ) ( select ( score == \"1\" ) ( ONE * ( ONE + ONE ) ) ) ;");
    timeOperator(state, [&] {
        TokenCursor cursor(tokens);
        return evaluateExpression(cursor, engine()).release();
    });
}

void BM_Semijoin(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& t = table("T");
    timeOperator(state, [&] { return semijoin(r, t); });
}

void BM_Antijoin(benchmark::State& state) {
    const Relation& r = table("R");
    const Relation& t = table("T");
    timeOperator(state, [&] { return antijoin(r, t); });
}

void BM_Divide(benchmark::State& state) {
    const Relation& r = table("R");
    timeOperator(state, [&] { return division(r, derived().oneScore).value; });
}

void BM_Distinct(benchmark::State& state) {
    timeOperator(state, [&] { return distinctRows(derived().scores); });
}

void BM_Sort(benchmark::State& state) {
    const Relation& r = table("R");
    const std::vector<SortKey> keys{{"score", true}, {"id", false}};
    timeOperator(state, [&] { return sortRows(r, keys).value; });
}

void BM_Group(benchmark::State& state) {
    const Relation& t = table("T");
    const std::vector<std::string> names{"city"};
    const std::vector<Aggregate> aggregates{
        {AggregateKind::count, {}, {}}, {AggregateKind::sum, "id", {}}, {AggregateKind::max, "id", {}}};
    timeOperator(state, [&] { return groupBy(t, names, aggregates).value; });
}

void configure(benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_Select)->Apply(configure);
BENCHMARK(BM_Union)->Apply(configure);
BENCHMARK(BM_Difference)->Apply(configure);
BENCHMARK(BM_Product)->Apply(configure);
BENCHMARK(BM_Project)->Apply(configure);
BENCHMARK(BM_Intersect)->Apply(configure);
BENCHMARK(BM_Join)->Apply(configure);
BENCHMARK(BM_FusedJoin)->Apply(configure);
BENCHMARK(BM_FusedJoinQuery)->Apply(configure);
BENCHMARK(BM_SmallQuery)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Semijoin)->Apply(configure);
BENCHMARK(BM_Antijoin)->Apply(configure);
BENCHMARK(BM_Divide)->Apply(configure);
BENCHMARK(BM_Distinct)->Apply(configure);
BENCHMARK(BM_Sort)->Apply(configure);
BENCHMARK(BM_Group)->Apply(configure);

void load(const std::string& directory) {
    NullBuffer sink;
    std::streambuf* const console = std::cout.rdbuf(&sink);
    for (const char* file : {"rs", "ab", "t"})
        executeLine("OPEN " + directory + "/" + file + " ;", engine());
    executeLine("CREATE TABLE ONE ( score INTEGER ) ;", engine());
    executeLine("INSERT INTO ONE VALUES FROM ( 1 ) ;", engine());
    std::cout.rdbuf(console);
}

}  // namespace

int main(int argc, char** argv) {
    std::string directory;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0) {
            directory = argv[i] + 7;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (directory.empty()) {
        std::cerr << "usage: reldb_bench --data=DIR [benchmark flags]\n"
                     "DIR: a folder written by bench/gen.py (rs.txt, ab.txt, t.txt)\n";
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    load(directory);
    for (const char* name : {"R", "S", "A", "B", "T", "T2"})
        table(name);
    derived();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
