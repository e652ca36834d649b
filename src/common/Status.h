#pragma once

#include <utility>

// What a core operation tells its caller: done, or which failure happened. The
// core never prints; the shell turns a status into its text (parser/Report.h).
enum class Status {
    ok,
    relationNotFound,
    attributeNotFound,
    sizesDiffer,             // a row or relation of another width
    attributesDiffer,        // a relation with other attribute names
    indexOutOfBounds,        // a row or attribute index outside the relation
    unionIncompatible,       // the operands of a union have other attribute names
    diffIncompatible,        // the operands of a difference have other attribute names
    renameCountDiffers,      // the names of a rename do not match the attributes
    intersectIncompatible,   // the operands of an intersection have other attribute names
    divisorNameMissing,      // the divisor has a name the dividend lacks
    sortKeyNotFound,         // a sort key names no attribute
    groupAttributeNotFound,  // a grouping name or aggregate attribute names no attribute
    groupNeedsInteger,       // sum or avg of an attribute that is not INTEGER
};

// A value together with the status of the operation that made it. The value is
// meaningful either way: it is what the operation yields after that failure.
template <typename T>
struct Result {
    T value;
    Status status = Status::ok;

    bool ok() const { return status == Status::ok; }
};
