#pragma once

// The operators that reorder or fold the rows of one relation: duplicate
// removal, sorting and grouping with aggregates. Each reads its operand only
// and returns a new relation named "TEMP".

#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"
#include "storage/Relation.h"

// The first occurrence of each row, in order.
Relation distinctRows(const Relation& relation);

struct SortKey {
    std::string name;
    bool descending = false;
};

// The rows ordered by the keys, the first key first; rows equal on every key
// keep their order. On an INTEGER attribute the cells that read as integers
// come first, in numeric order, then the others in text order; on any other
// type cells are ordered as text, byte by byte. Descending reverses that order
// (equal rows still keep theirs). A key uses the first attribute of its name.
// A key that names no attribute gives the rows unsorted, with sortKeyNotFound.
Result<Relation> sortRows(const Relation& relation, const std::vector<SortKey>& keys);

enum class AggregateKind { count, sum, min, max, avg };

struct Aggregate {
    AggregateKind kind = AggregateKind::count;
    std::string attribute;                  // empty for count
    std::optional<std::string> resultName;  // the default name when absent
};

// One row per distinct combination of the grouping attributes' cells, in the
// order of first occurrence (without grouping names, one row for the whole
// relation), holding those cells and then one cell per aggregate. Checks the
// grouping names in order, then each aggregate's attribute, and that sum and
// avg have an INTEGER one; the first failure is reported alone, with "TEMP"
// without attributes.
Result<Relation> groupBy(const Relation& relation, const std::vector<std::string>& names,
                         const std::vector<Aggregate>& aggregates);
