/*
 * Selects in two steps: a scan of one column gathers matching row numbers, then the result is
 * built from them.
 */
#include "engine/Condition.h"

#include <vector>

Result<Relation> equalityOf(const Relation& relation, std::string_view attributeName, std::string_view value) {
    const auto column = relation.attributeIndex(attributeName);
    if (!column) {
        Relation empty = relation.withoutRows();
        empty.setTableName(temporaryName);
        return {std::move(empty), Status(Status::attributeNotFound, std::string(attributeName))};
    }
    const Attribute& selecting = relation.getAttributes()[*column];
    std::vector<std::size_t> rows;
    for (std::size_t j = 0; j < selecting.rowCount(); ++j) {
        // Cells compare as text, so 1 does not match 01; cells 5, 7, 5 against 5 give rows 0 and
        // 2.
        if (selecting.cell(j) == value) rows.push_back(j);
    }
    Relation selected = relation.withRows(rows);
    selected.setTableName(temporaryName);
    return {std::move(selected)};
}
