// The console's session for the web page: the same loop and statements as the
// console, fed a run of lines at a time, its output kept for the page, and read
// views of the catalogue for the page's panels. Exported to JavaScript as
// plain C functions; every text result stays valid until the next call.
#include "WebSession.h"

#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "Json.h"
#include "TreeView.h"
#include "common/Console.h"
#include "common/Messages.h"
#include "engine/DBEngine.h"
#include "parser/Evaluation.h"
#include "parser/ExpressionTree.h"
#include "parser/Parser.h"
#include "parser/Session.h"

namespace {

// The engine and the console's session around it, in script mode.
struct PageSession {
    DBEngine engine;
    Session shell{engine};
    bool started = false;  // the first run has written the opening prompt
    bool ended = false;    // EXIT or a fatal error ended it
};

// A process starts with the usual umask; emscripten's starts with 0777, which
// would give every saved file the mode 0 (and make the next SAVE refuse it).
const bool usualUmask = [] {
    ::umask(022);
    return true;
}();

std::unique_ptr<PageSession> session = std::make_unique<PageSession>();
std::string result;

// A standard stream while the statements run: what the console writes to it.
class Captured {
public:
    explicit Captured(std::ostream& stream) : stream(stream), previous(stream.rdbuf(&captured)) {}
    ~Captured() { stream.rdbuf(previous); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::string text() const { return captured.str(); }

private:
    std::ostream& stream;
    std::stringbuf captured;
    std::streambuf* previous;
};

// What the last run wrote to standard error: the console's hints.
std::string hints;

// The operator tree of the last expression run, fed by the shell's runner
// node by node: its first node starts a new tree.
web::TreeView lastTree;

void nodeRan(const ExpressionTree& tree, std::size_t node, const Relation* value) {
    if (node == 0) {
        std::vector<web::TreeStep> steps;
        steps.reserve(tree.nodes.size());
        for (const Node& each : tree.nodes) {
            NodeLabel label = labelOf(each);
            web::TreeStep step;
            step.op = std::move(label.op);
            step.parameters = std::move(label.parameters);
            for (const NodeId operand : operandsOf(each))
                step.operands.push_back(operand);
            steps.push_back(std::move(step));
        }
        lastTree.start(std::move(steps));
    }
    lastTree.ran(node, value);
}

void appendAttributes(std::string& out, const Relation& relation) {
    out += '[';
    bool first = true;
    for (const Attribute& attribute : relation.getAttributes()) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        json::appendString(out, attribute.getName());
        out += ",\"type\":";
        json::appendString(out, attribute.typeText());
        out += attribute.isKey() ? ",\"key\":true}" : ",\"key\":false}";
    }
    out += ']';
}

// Rows [start, start + count) of the relation; a ragged column's missing cells
// are empty.
void appendRows(std::string& out, const Relation& relation, std::size_t start, std::size_t count) {
    const std::size_t rows = relation.rowCount();
    const std::size_t end = start >= rows ? start : std::min(rows, start + count);
    out += "{\"total\":";
    json::appendNumber(out, rows);
    out += ",\"start\":";
    json::appendNumber(out, start);
    out += ",\"attributes\":";
    appendAttributes(out, relation);
    out += ",\"rows\":[";
    for (std::size_t row = start; row < end; ++row) {
        if (row != start) out += ',';
        out += '[';
        bool first = true;
        for (const Attribute& attribute : relation.getAttributes()) {
            if (!first) out += ',';
            first = false;
            json::appendString(out, row < attribute.rowCount() ? attribute.cell(row) : std::string_view());
        }
        out += ']';
    }
    out += "]}";
}

}  // namespace

namespace web {

DBEngine& engine() { return session->engine; }
void setResult(std::string text) { result = std::move(text); }

}  // namespace web

extern "C" {

// The console's display options (--quiet, --table). Hints are always on: the
// page shows them beside the transcript, as the console does at a terminal,
// and they go to standard error, so the transcript keeps its bytes.
EMSCRIPTEN_KEEPALIVE void reldb_display(int quiet, int table) {
    console::setDisplay({.quiet = quiet != 0, .table = table != 0, .hints = true});
}

// Starts a new session: an empty engine, as a new console run has.
EMSCRIPTEN_KEEPALIVE void reldb_reset() {
    session = std::make_unique<PageSession>();
    lastTree.start({});
}

// Runs the lines as the console runs its standard input, in script mode. The
// console's output is the result: one session's runs together give the
// console's output for all their lines (the prompt before a run's first line
// is the one the run before wrote last). Returns -1 while the session goes on,
// or the exit status the console ends with (EXIT 0, a fatal error 1). A run
// after the end starts a new session.
EMSCRIPTEN_KEEPALIVE int reldb_run(const char* bytes, std::size_t length) {
    if (session->ended) reldb_reset();
    // The runner tells the tree view of each node it runs.
    session->shell.expressions().nodeRan = nodeRan;
    std::istringstream input(std::string(bytes, length));
    Flow flow = Flow::carryOn;
    {
        const Captured output(std::cout);
        const Captured errors(std::cerr);
        flow = session->shell.runConsole(input);
        result = output.text();
        hints = errors.text();
    }
    if (session->started && result.starts_with(msg::prompt)) result.erase(0, std::string_view(msg::prompt).size());
    session->started = true;
    if (flow == Flow::carryOn) return -1;
    session->ended = true;
    return exitStatus(flow);
}

// What the last run wrote to standard error (the console's hints), as the result.
EMSCRIPTEN_KEEPALIVE void reldb_hints() { result = hints; }

// Every relation of the catalogue, in order: name, row count, attributes.
EMSCRIPTEN_KEEPALIVE void reldb_catalogue() {
    result = "[";
    bool first = true;
    for (const Relation& relation : session->engine.catalogue()) {
        if (!first) result += ',';
        first = false;
        result += "{\"name\":";
        json::appendString(result, relation.getTableName());
        result += ",\"rows\":";
        json::appendNumber(result, relation.rowCount());
        result += ",\"attributes\":";
        appendAttributes(result, relation);
        result += '}';
    }
    result += ']';
}

// Rows of the index-th relation of the catalogue, for the grid.
EMSCRIPTEN_KEEPALIVE void reldb_rows(std::size_t index, std::size_t start, std::size_t count) {
    result.clear();
    const auto& relations = session->engine.catalogue();
    if (index >= relations.size()) {
        result = "null";
        return;
    }
    appendRows(result, relations[index], start, count);
}

// Whether the shell shows the page its operator trees.
EMSCRIPTEN_KEEPALIVE int reldb_has_tree() { return 1; }

// The operator tree of the last expression run (TreeView::appendJson), or null.
EMSCRIPTEN_KEEPALIVE void reldb_tree() {
    result.clear();
    if (lastTree.empty()) {
        result = "null";
        return;
    }
    lastTree.appendJson(result);
}

// Rows of a step of that tree, as reldb_rows gives them; null when its rows
// were not kept.
EMSCRIPTEN_KEEPALIVE void reldb_tree_rows(std::size_t step, std::size_t start, std::size_t count) {
    result.clear();
    const Relation* rows = lastTree.rows(step);
    if (!rows) {
        result = "null";
        return;
    }
    appendRows(result, *rows, start, count);
}

// The bytes of the last result.
EMSCRIPTEN_KEEPALIVE const char* reldb_result() { return result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t reldb_result_length() { return result.size(); }

}  // extern "C"
