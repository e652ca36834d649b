#pragma once

// The operators that match the rows of two relations: intersection, natural
// join, semi- and anti-join, and division. Each reads its operands only and
// returns a new relation named "TEMP"; cells are compared as exact text.

#include <cstddef>
#include <vector>

#include "common/Status.h"
#include "engine/RowSet.h"
#include "storage/Relation.h"

// The attribute names both relations have, in the first one's order: for each,
// the position of the first attribute of that name in each relation.
struct CommonNames {
    ColumnList first;
    ColumnList second;
};
CommonNames commonNames(const Relation& first, const Relation& second);

// The rows of the first, repeats included and in order, equal to some row of
// the second. Needs the same attribute names in the same order; otherwise the
// first relation under its own name, with intersectIncompatible.
Result<Relation> intersection(const Relation& first, const Relation& second);

// Natural join: the first's attributes, then the second's whose names the first
// lacks; a row for each pair of rows equal on every common name, in the first's
// row order and then the second's. Without common names: the product. The
// pairs are counted first: notEnoughMemory, and "TEMP" without attributes, when
// the result would not fit; interrupted when an interrupt stopped it.
Result<Relation> naturalJoin(const Relation& first, const Relation& second);

// The rows of productOf(first, second) whose cell in the first's attribute at
// `firstColumn` is the same text as its cell in the second's attribute at
// `secondColumn`, in the product's order, without building the product.
// Refused, as the natural join is, when the rows would not fit in memory.
// REQUIRES: both positions are attributes of their relation.
Result<Relation> equalityJoin(const Relation& first, std::size_t firstColumn, const Relation& second,
                              std::size_t secondColumn);

// The rows of the first (repeats included, in order) that some row of the second
// matches on every common name; the antijoin keeps those that none matches.
Relation semijoin(const Relation& first, const Relation& second);
Relation antijoin(const Relation& first, const Relation& second);

// Division: the first's attributes whose names the second lacks, with each
// distinct combination of their cells (first occurrence order) that occurs in
// the first together with every row of the second. Every name of the second
// must be one of the first; otherwise the first under its own name, with
// divisorNameMissing.
Result<Relation> division(const Relation& dividend, const Relation& divisor);
