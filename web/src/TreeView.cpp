/*
 * Holds the steps of one operator tree, records what each yields, and writes them as nested JSON.
 * A call to start replaces the steps and resets the byte count, so it must precede the ran calls
 * that fill them by index. Copied rows share one memory budget.
 */
#include "TreeView.h"

#include "Json.h"

namespace web {

namespace {

// The most the copies of one tree's steps may take.
constexpr std::size_t keptLimit = std::size_t{256} << 20;

}  // namespace

void TreeView::start(std::vector<TreeStep> newSteps) {
    steps = std::move(newSteps);
    keptBytes = 0;
}

void TreeView::ran(std::size_t step, const Relation* value) {
    if (step >= steps.size()) return;
    TreeStep& at = steps[step];
    at.ran = true;
    at.rowCount = value ? value->rowCount() : 0;
    at.rows.reset();
    if (!value) return;
    const std::size_t bytes = value->storageBytes();
    // An oversized copy is skipped but its row count stays, and smaller ones may still fit: with
    // 200 MiB kept, 100 more is refused, then 50 accepted.
    if (keptBytes + bytes > keptLimit) return;
    keptBytes += bytes;
    at.rows = *value;
}

// The pointer is into the step itself, so a later start, or ran for that step, invalidates it.
const Relation* TreeView::rows(std::size_t step) const {
    return step < steps.size() && steps[step].rows ? &*steps[step].rows : nullptr;
}

void TreeView::appendJson(std::string& out) const {
    std::vector<bool> used(steps.size(), false);
    for (const TreeStep& step : steps) {
        for (const std::size_t operand : step.operands)
            if (operand < used.size()) used[operand] = true;
    }
    out += '[';
    bool first = true;
    for (std::size_t id = 0; id < steps.size(); ++id) {
        if (used[id]) continue;
        if (!first) out += ',';
        first = false;
        appendStep(out, id);
    }
    out += ']';
}

void TreeView::appendStep(std::string& out, std::size_t id) const {
    const TreeStep& step = steps[id];
    out += "{\"id\":";
    json::appendNumber(out, id);
    out += ",\"operator\":";
    json::appendString(out, step.op);
    out += ",\"parameters\":";
    json::appendString(out, step.parameters);
    out += step.ran ? ",\"ran\":true" : ",\"ran\":false";
    out += ",\"rows\":";
    json::appendNumber(out, step.rowCount);
    out += step.rows ? ",\"kept\":true" : ",\"kept\":false";
    out += ",\"children\":[";
    bool first = true;
    // Descending only to smaller ids keeps the recursion finite and the index in range.
    for (const std::size_t operand : step.operands) {
        // Operands come before the steps that use them.
        if (operand >= id) continue;
        if (!first) out += ',';
        first = false;
        appendStep(out, operand);
    }
    out += "]}";
}

}  // namespace web
