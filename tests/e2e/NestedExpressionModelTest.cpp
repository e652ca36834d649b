// Random sessions of nested expressions against a model of the operators
// written from their documented rules, not from the code: each expression is
// generated as a tree, written out with the parentheses that precedence needs
// (and some it does not), evaluated by the model, and then typed into the real
// binary, which must print what the model predicts, messages included. The
// stored results are saved, and a second run that opens the file must show
// them the same. The seed is fixed, so every run checks the same sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace printed;

namespace {

// --- The model of a relation and its operators ---

using Row = std::vector<std::string>;

struct Model {
    std::string name;
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<Row> rows;
};

const std::string incompatibleTail = ": the relations are not union-compatible.\nreturning the first relation.\n";

std::string render(const Model& relation) {
    std::vector<Column> columns;
    for (std::size_t j = 0; j < relation.names.size(); ++j) {
        Column column{relation.names[j], relation.types[j], {}};
        for (const Row& row : relation.rows)
            column.cells.push_back(row[j]);
        columns.push_back(std::move(column));
    }
    return shown(relation.name, columns);
}

bool contains(const std::vector<Row>& rows, const Row& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The first position of the name, or names.size().
std::size_t positionOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

Model headerOf(const Model& from, std::string name) {
    Model result = from;
    result.name = std::move(name);
    result.rows.clear();
    return result;
}

enum class Op { unite, subtract, multiply, intersect, join, semijoin, antijoin };

int levelOf(Op op) {
    if (op == Op::unite || op == Op::subtract) return 0;
    if (op == Op::intersect) return 1;
    return 2;
}

const char* textOf(Op op) {
    constexpr const char* texts[] = {"+", "-", "*", "intersect", "join", "semijoin", "antijoin"};
    return texts[static_cast<int>(op)];
}

// The pairs of positions (in a, in b) of the names both have, the first
// attribute of each name.
std::vector<std::pair<std::size_t, std::size_t>> commonNames(const Model& a, const Model& b) {
    std::vector<std::pair<std::size_t, std::size_t>> common;
    for (std::size_t i = 0; i < a.names.size(); ++i) {
        if (positionOf(a.names, a.names[i]) != i) continue;
        const std::size_t j = positionOf(b.names, a.names[i]);
        if (j < b.names.size()) common.emplace_back(i, j);
    }
    return common;
}

bool matches(const Row& x, const Row& y, const std::vector<std::pair<std::size_t, std::size_t>>& common) {
    return std::all_of(common.begin(), common.end(), [&](const auto& p) { return x[p.first] == y[p.second]; });
}

Model apply(Op op, const Model& a, const Model& b, std::string& messages) {
    const bool compatible = a.names == b.names;
    switch (op) {
        case Op::unite: {
            if (!compatible) {
                messages += "Failure to union" + incompatibleTail;
                return a;
            }
            Model result = a;
            result.name = "TEMP";
            for (const Row& row : b.rows)
                if (!contains(result.rows, row)) result.rows.push_back(row);
            return result;
        }
        case Op::subtract: {
            if (!compatible) {
                messages += "Failure to diff" + incompatibleTail;
                return a;
            }
            Model result = headerOf(a, "TEMP");
            for (const Row& row : a.rows)
                if (!contains(b.rows, row)) result.rows.push_back(row);
            return result;
        }
        case Op::intersect: {
            if (!compatible) {
                messages += "Failure to intersect" + incompatibleTail;
                return a;
            }
            Model result = headerOf(a, "TEMP");
            for (const Row& row : a.rows)
                if (contains(b.rows, row)) result.rows.push_back(row);
            return result;
        }
        case Op::multiply:
        case Op::join: {
            const auto common = op == Op::join ? commonNames(a, b) : decltype(commonNames(a, b)){};
            Model result = headerOf(a, "TEMP");
            std::vector<std::size_t> kept;
            for (std::size_t j = 0; j < b.names.size(); ++j) {
                if (op == Op::join && positionOf(a.names, b.names[j]) < a.names.size()) continue;
                kept.push_back(j);
                result.names.push_back(b.names[j]);
                result.types.push_back(b.types[j]);
            }
            for (const Row& x : a.rows)
                for (const Row& y : b.rows) {
                    if (!matches(x, y, common)) continue;
                    Row row = x;
                    for (std::size_t j : kept)
                        row.push_back(y[j]);
                    result.rows.push_back(std::move(row));
                }
            return result;
        }
        case Op::semijoin:
        case Op::antijoin: {
            const auto common = commonNames(a, b);
            Model result = headerOf(a, "TEMP");
            for (const Row& x : a.rows) {
                const bool matched =
                    std::any_of(b.rows.begin(), b.rows.end(), [&](const Row& y) { return matches(x, y, common); });
                if (matched == (op == Op::semijoin)) result.rows.push_back(x);
            }
            return result;
        }
    }
    return a;
}

// --- Random expressions: their text and their model value, built together ---

struct Generated {
    std::string text;
    Model value;
    enum class Shape { term, chain } shape = Shape::term;
    int level = 3;  // of the chain's last operator
};

class Generator {
public:
    Generator(std::mt19937& random, const std::vector<Model>& stored) : random(random), stored(stored) {}

    // An expression and the messages its evaluation prints, in order.
    Generated expression(int depth, std::string& messages) {
        const int pick = chance(depth <= 0 ? 2 : 10);
        if (pick < 2) return name();
        if (pick < 6) return chain(depth, messages);
        return form(depth, messages);
    }

private:
    int chance(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    Generated name() {
        const Model& relation = stored[static_cast<std::size_t>(chance(static_cast<int>(stored.size())))];
        return {relation.name, relation};
    }

    static std::string parenthesised(const std::string& text) { return "( " + text + " )"; }

    // The text of an operand of a form: a term as it is, a chain in parentheses.
    static std::string asTerm(const Generated& operand) {
        return operand.shape == Generated::Shape::chain ? parenthesised(operand.text) : operand.text;
    }

    Generated chain(int depth, std::string& messages) {
        constexpr Op ops[] = {Op::unite, Op::subtract, Op::multiply, Op::intersect,
                              Op::join,  Op::semijoin, Op::antijoin};
        const Op op = ops[chance(7)];
        Generated left = expression(depth - 1, messages);
        Generated right = expression(depth - 1, messages);
        Generated result;
        result.value = apply(op, left.value, right.value, messages);
        const int level = levelOf(op);
        // Left to right within a level: a looser left and a right of the same
        // level or looser need parentheses; a term may get them anyway.
        const bool leftNeeds = left.shape == Generated::Shape::chain && left.level < level;
        const bool rightNeeds = right.shape == Generated::Shape::chain && right.level <= level;
        const std::string leftText = leftNeeds || chance(6) == 0 ? parenthesised(left.text) : left.text;
        const std::string rightText = rightNeeds || chance(6) == 0 ? parenthesised(right.text) : right.text;
        result.text = leftText + " " + textOf(op) + " " + rightText;
        result.shape = Generated::Shape::chain;
        result.level = level;
        return result;
    }

    Generated form(int depth, std::string& messages) {
        Generated operand = expression(depth - 1, messages);
        const Model& in = operand.value;
        Generated result;
        const int kind = chance(4);
        if (kind == 0 && !in.names.empty()) {
            // select: an attribute with a literal, or with another attribute
            // (over a product that is a join).
            const std::size_t a = static_cast<std::size_t>(chance(static_cast<int>(in.names.size())));
            const std::size_t b = static_cast<std::size_t>(chance(static_cast<int>(in.names.size())));
            const std::size_t first = positionOf(in.names, in.names[a]);
            const std::size_t second = positionOf(in.names, in.names[b]);
            const bool literal = chance(2) == 0;
            const std::string value = values[static_cast<std::size_t>(chance(3))];
            result.value = headerOf(in, in.name);
            for (const Row& row : in.rows)
                if (row[first] == (literal ? value : row[second])) result.value.rows.push_back(row);
            const std::string right = literal ? "\"" + value + "\"" : in.names[b];
            result.text = "select ( " + in.names[a] + " == " + right + " ) " + asTerm(operand);
        } else if (kind == 1) {
            // project on some of the names, one maybe unknown, one maybe twice.
            std::vector<std::string> names;
            for (int n = chance(3) + 1; n > 0; --n)
                names.push_back(in.names.empty() || chance(5) == 0
                                    ? "u"
                                    : in.names[static_cast<std::size_t>(chance(static_cast<int>(in.names.size())))]);
            result.value = headerOf(in, in.name + " Projection");
            result.value.names.clear();
            result.value.types.clear();
            std::vector<std::size_t> columns;
            for (const std::string& n : names)
                for (std::size_t j = 0; j < in.names.size(); ++j)
                    if (in.names[j] == n) columns.push_back(j);
            for (std::size_t j : columns) {
                result.value.names.push_back(in.names[j]);
                result.value.types.push_back(in.types[j]);
            }
            // A relation's rows are the cells of its first attribute.
            if (!columns.empty())
                for (const Row& row : in.rows) {
                    Row projected;
                    for (std::size_t j : columns)
                        projected.push_back(row[j]);
                    result.value.rows.push_back(std::move(projected));
                }
            std::string list;
            for (const std::string& n : names)
                list += n + " ";
            result.text = "project ( " + list + ") " + asTerm(operand);
        } else if (kind == 2 && !in.names.empty() && in.names.size() <= 4) {
            // rename, on a copy: never first in an expression with a name as
            // its operand, which would rename the stored relation.
            // Step j renames the first attribute that has the j-th old name
            // at that moment.
            result.value = in;
            std::string list;
            for (std::size_t j = 0; j < in.names.size(); ++j) {
                const std::string newName(1, static_cast<char>('p' + j));
                result.value.names[positionOf(result.value.names, in.names[j])] = newName;
                list += newName + " ";
            }
            const bool bare = operand.shape == Generated::Shape::term && operand.text == in.name;
            result.text = "rename ( " + list + ") " + (bare ? parenthesised(operand.text) : asTerm(operand));
        } else {
            result.value = headerOf(in, "TEMP");
            for (const Row& row : in.rows)
                if (!contains(result.value.rows, row)) result.value.rows.push_back(row);
            result.text = "distinct " + asTerm(operand);
        }
        result.shape = Generated::Shape::term;
        return result;
    }

    std::mt19937& random;
    const std::vector<Model>& stored;
    const std::vector<std::string> values{"1", "2", "x"};
};

// The stored relations of a session: A and B are union-compatible, C shares v.
std::vector<Model> storedRelations(std::mt19937& random, std::string& input) {
    std::vector<Model> relations = {
        {"A", {"k", "v"}, {"INTEGER", "VARCHAR(4)"}, {}},
        {"B", {"k", "v"}, {"INTEGER", "VARCHAR(4)"}, {}},
        {"C", {"v", "w"}, {"VARCHAR(4)", "VARCHAR(4)"}, {}},
    };
    const std::vector<std::string> cells{"1", "2", "x"};
    auto cell = [&] { return cells[std::uniform_int_distribution<std::size_t>(0, 2)(random)]; };
    for (Model& relation : relations) {
        input += "CREATE TABLE " + relation.name + " ( " + relation.names[0] + " " + relation.types[0] + " , " +
                 relation.names[1] + " " + relation.types[1] + " ) ;\n";
        for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n) {
            Row row{relation.types[0] == "INTEGER" ? std::to_string(1 + n % 2) : cell(), cell()};
            const std::string first = relation.types[0] == "INTEGER" ? row[0] : "\"" + row[0] + "\"";
            input += "INSERT INTO " + relation.name + " VALUES FROM ( " + first + " , \"" + row[1] + "\" ) ;\n";
            relation.rows.push_back(std::move(row));
        }
    }
    return relations;
}

// The answers of a run, one per line of input, without the prompts.
std::vector<std::string> answers(const std::string& output) {
    std::vector<std::string> parts;
    std::size_t at = output.find(prompt);
    while (at != std::string::npos) {
        const std::size_t next = output.find(prompt, at + prompt.size());
        parts.push_back(
            output.substr(at + prompt.size(), next == std::string::npos ? next : next - at - prompt.size()));
        at = next;
    }
    return parts;
}

TEST(NestedExpressions, RandomSessionsAgreeWithTheModel) {
    std::mt19937 random(20261226);
    constexpr int sessions = 80;
    constexpr int perSession = 25;
    for (int s = 0; s < sessions; ++s) {
        const fs::path folder = freshFolder("reldb-model");
        std::string input;
        const std::vector<Model> stored = storedRelations(random, input);
        const std::size_t setUpLines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
        Generator generator(random, stored);
        std::vector<std::string> lines;
        std::vector<std::string> expected;
        std::string reopened = "OPEN db ;\n";
        std::vector<std::string> expectedAfterOpen;
        for (int e = 0; e < perSession; ++e) {
            std::string messages;
            Generated generated = generator.expression(3, messages);
            const std::string target = "Q" + std::to_string(e);
            lines.push_back(target + " <- " + generated.text + " ;");
            expected.push_back(queryHeader + messages);
            generated.value.name = target;
            lines.push_back("SHOW " + target + " ;");
            expected.push_back(command("SHOW") + render(generated.value));
            reopened += "SHOW " + target + " ;\n";
            expectedAfterOpen.push_back(command("SHOW") + render(generated.value));
        }
        for (const std::string& line : lines)
            input += line + "\n";
        input += "SAVE db ;\n";

        const runner::Result run = runner::run(RELDB_BINARY, folder, input);
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.status, 0);
        const std::vector<std::string> got = answers(run.output);
        ASSERT_EQ(got.size(), setUpLines + lines.size() + 2);
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(got[setUpLines + i], expected[i])
                << "session " << s << ": " << lines[i] << " after " << (i ? lines[i - 1] : "");

        // The saved file replays to the same relations.
        const runner::Result again = runner::run(RELDB_BINARY, folder, reopened);
        ASSERT_EQ(again.status, 0);
        const std::vector<std::string> shownAgain = answers(again.output);
        ASSERT_EQ(shownAgain.size(), expectedAfterOpen.size() + 2);
        for (std::size_t i = 0; i < expectedAfterOpen.size(); ++i)
            ASSERT_EQ(shownAgain[i + 1], expectedAfterOpen[i]) << "session " << s << " after OPEN: Q" << i;
        fs::remove_all(folder);
    }
}

}  // namespace
