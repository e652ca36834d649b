#pragma once

#include <string>

#include "storage/Relation.h"

// The rows of the relation whose cell in the named attribute is exactly the
// value, as a relation named "TEMP" with the input's attributes. For a name the
// relation lacks: the attribute message, and "TEMP" with no rows.
Relation equality(const std::string& attributeName, const std::string& value, const Relation& relation);
