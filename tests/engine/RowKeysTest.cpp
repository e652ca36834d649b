#include <gtest/gtest.h>

#include "UnitTestSupport.h"
#include "engine/RowSet.h"

namespace {

using unit::integer;
using unit::makeRelation;

TEST(RowKeys, RowsMatchOnTheListedCellsOnly) {
    const Relation a = makeRelation("A", {integer("x"), integer("y"), integer("z")},
                                    {{"1", "p", "u"}, {"2", "q", "v"}, {"1", "p", "w"}, {"1", "q", "u"}});
    const Relation b = makeRelation("B", {integer("y"), integer("x")}, {{"p", "1"}, {"q", "2"}});
    RowSet keys(a, {0, 1}, b, {1, 0}, 0);
    EXPECT_TRUE(keys.insert(1, 0));
    EXPECT_FALSE(keys.insert(1, 0));  // the same row again is no new value
    EXPECT_TRUE(keys.contains(0, 0));
    EXPECT_TRUE(keys.contains(0, 2));
    EXPECT_FALSE(keys.contains(0, 1));
    EXPECT_FALSE(keys.contains(0, 3));
    const auto member = keys.find(0, 2);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->side, 1);
    EXPECT_EQ(member->row, 0u);
}

TEST(RowKeys, GroupsAreNumberedByFirstRow) {
    const Relation a =
        makeRelation("A", {integer("x"), integer("y")}, {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"3", "a"}, {"2", "a"}});
    RowSet byX(a, {0}, a, {0}, 0);  // grows from its smallest size
    const RowGroups groups = groupRows(byX, 0, a.rowCount());
    EXPECT_EQ(groups.groupOf, (std::vector<std::size_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(groups.firstRows, (std::vector<std::size_t>{0, 1, 3}));
    RowSet whole(a, {}, a, {}, 0);  // an empty key: every row is equal
    EXPECT_EQ(groupRows(whole, 0, a.rowCount()).firstRows, (std::vector<std::size_t>{0}));
}

}  // namespace
