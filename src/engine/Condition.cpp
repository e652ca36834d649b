#include "engine/Condition.h"

#include "common/Console.h"
#include "common/Messages.h"

Relation equality(const std::string& attributeName, const std::string& value, const Relation& relation) {
    Relation result = relation.withoutRows();
    result.setTableName("TEMP");
    const auto column = relation.attributeIndex(attributeName);
    if (!column) {
        console::out() << msg::attributeNotFound;
        return result;
    }
    const Attribute& selecting = relation.columns()[*column];
    std::vector<std::size_t> rows;
    for (std::size_t j = 0; j < selecting.rowCount(); ++j) {
        if (selecting.cell(j) == value) rows.push_back(j);
    }
    Relation selected = relation.withRows(rows);
    selected.setTableName("TEMP");
    return selected;
}
