#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "storage/Relation.h"

// The operator tree of the last expression the console ran, as the page shows
// it: each step's operator, parameters and operands, the rows it yielded, and
// a copy of those rows while they fit in the memory kept for the view.
namespace web {

struct TreeStep {
    std::string op;
    std::string parameters;
    std::vector<std::size_t> operands;
    bool ran = false;
    std::size_t rowCount = 0;
    std::optional<Relation> rows;
};

class TreeView {
public:
    // A new tree: the steps with their operators and operands, none run yet.
    void start(std::vector<TreeStep> steps);
    // The value a step yielded; null when it yielded none (a missing operand).
    void ran(std::size_t step, const Relation* value);
    bool empty() const { return steps.empty(); }
    // [{id, operator, parameters, ran, rows, kept, children}], the trees whose
    // roots no step uses, in order: the expression's own root last.
    void appendJson(std::string& out) const;
    // The rows a step yielded, when they were kept.
    const Relation* rows(std::size_t step) const;

private:
    void appendStep(std::string& out, std::size_t step) const;

    std::vector<TreeStep> steps;
    std::size_t keptBytes = 0;
};

}  // namespace web
