#pragma once

// Helpers shared by the unit tests: capturing what is printed and building
// relations from tables of cells.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "storage/Attribute.h"
#include "storage/Relation.h"

namespace unit {

using Rows = std::vector<Tuple>;
using Names = std::vector<std::string>;

// Collects everything written to std::cout while it lives.
class CapturedOutput {
public:
    CapturedOutput() : previous(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous;
};

// What the call printed.
template <typename Call>
std::string outputOf(Call&& call) {
    CapturedOutput output;
    std::forward<Call>(call)();
    return output.text();
}

// A fixture that runs each test in a fresh working folder of its own, for the
// database files, and removes it afterwards.
class InFreshFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder =
            std::filesystem::temp_directory_path() / ("reldb-unit-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

private:
    std::filesystem::path previous;
    std::filesystem::path folder;
};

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

inline Names namesOf(const Relation& relation) { return relation.getAttributeNames(); }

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
