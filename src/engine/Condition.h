#pragma once

#include <string>
#include <string_view>

#include "common/Status.h"
#include "storage/Relation.h"

// Selection by equality: the rows whose cell in the named attribute is exactly
// the value, named "TEMP". A name the relation lacks: attributeNotFound and
// "TEMP" with no rows.
Result<Relation> equalityOf(const Relation& relation, std::string_view attributeName, std::string_view value);

// Its named form `equality`, which prints, is the shell's (parser/NamedInterface.h).
