#pragma once

// Helpers shared by the unit tests: capturing what is printed, observing the
// fatal stops, and building relations from tables of cells.

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/Console.h"
#include "storage/Attribute.h"
#include "storage/Relation.h"

namespace unit {

using Rows = std::vector<Tuple>;
using Names = std::vector<std::string>;

// Collects everything written to std::cout while it lives.
class CapturedOutput {
public:
    CapturedOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// What the call printed.
template <typename Call>
std::string outputOf(Call&& call) {
    CapturedOutput output;
    std::forward<Call>(call)();
    return output.text();
}

// Thrown by the stop handler that StopTrap installs.
struct Stopped {
    int status;
};

// While it lives, console::stop throws Stopped instead of ending the process.
class StopTrap {
public:
    StopTrap() {
        console::setStopHandler([](int status) { throw Stopped{status}; });
    }
    ~StopTrap() { console::setStopHandler(nullptr); }
    StopTrap(const StopTrap&) = delete;
    StopTrap& operator=(const StopTrap&) = delete;
};

struct Outcome {
    std::string output;
    std::optional<int> stopStatus;  // set when the call ended the run
};

// Runs the call, recording what it printed and whether it stopped the run.
template <typename Call>
Outcome runCatchingStop(Call&& call) {
    StopTrap trap;
    Outcome outcome;
    CapturedOutput output;
    try {
        std::forward<Call>(call)();
    } catch (const Stopped& stopped) {
        outcome.stopStatus = stopped.status;
    }
    outcome.output = output.text();
    return outcome;
}

inline Attribute integer(std::string name) { return Attribute(std::move(name), "INTEGER", false); }
inline Attribute varchar(std::string name, int length = 20) {
    return Attribute(std::move(name), "VARCHAR", false, length);
}

// A relation with the given columns and rows, built cell by cell.
inline Relation makeRelation(std::string name, std::vector<Attribute> columns, const Rows& rows = {}) {
    for (const Tuple& row : rows)
        for (std::size_t j = 0; j < columns.size() && j < row.size(); ++j)
            columns[j].addCell(row[j]);
    return Relation(std::move(name), std::move(columns));
}

// The row count as the relation defines it: the cells of its first attribute.
inline int rowCountOf(const Relation& relation) { return relation.getSize() == 0 ? 0 : relation[0].getSize(); }

inline Rows rowsOf(const Relation& relation) {
    Rows rows;
    for (int i = 0; i < rowCountOf(relation); ++i)
        rows.push_back(relation.getTuple(i));
    return rows;
}

// Every attribute's cells, column by column: shows ragged relations too.
inline std::vector<std::vector<std::string>> columnsOf(const Relation& relation) {
    std::vector<std::vector<std::string>> columns;
    for (const Attribute& attribute : relation.getAttributes())
        columns.push_back(attribute.getValues());
    return columns;
}

}  // namespace unit
