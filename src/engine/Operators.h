#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/Status.h"
#include "storage/Relation.h"

// The relational operators: each builds a new relation from the ones it is
// given (rename changes the one it is given) and reports a failure as a status.
// None reads or changes the catalogue, and none prints.

// The attributes of the given names, in the order of the names; every
// attribute of a name, a name the relation lacks none. Named after the input
// followed by " Projection".
Relation projectionOf(std::span<const std::string> names, const Relation& relation);

// Gives the relation's attributes the new names, step by step (see the
// definition). renameCountDiffers, and nothing renamed, when the number of
// names differs from the number of attributes.
Status renameAttributes(std::span<const std::string> names, Relation& relation);

// The rows of the first, then the rows of the second whose value is not there
// yet, named "TEMP". unionIncompatible, and no value, when the attribute names
// differ.
Result<Relation> unionOf(const Relation& first, const Relation& second);
// The rows of the first whose value is no row of the second, named "TEMP".
// diffIncompatible, and no value, when the attribute names differ.
Result<Relation> differenceOf(const Relation& first, const Relation& second);
// Every row of the first followed by every row of the second, named "TEMP".
Relation productOf(const Relation& first, const Relation& second);
