#include <gtest/gtest.h>

#include "storage/TextColumn.h"

namespace {

TextColumn columnOf(std::initializer_list<std::string_view> texts) {
    TextColumn column;
    for (std::string_view text : texts)
        column.append(text);
    return column;
}

std::vector<std::string> textsOf(const TextColumn& column) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < column.size(); ++i)
        texts.emplace_back(column.at(i));
    return texts;
}

using Texts = std::vector<std::string>;

TEST(TextColumn, KeepsTextsInOrderIncludingEmptyOnes) {
    const TextColumn column = columnOf({"a", "", "ccc"});
    EXPECT_EQ(textsOf(column), (Texts{"a", "", "ccc"}));
    EXPECT_EQ(column.at(3), "");  // out of range reads as empty
}

TEST(TextColumn, EraseAndSetShiftTheTextsBehind) {
    TextColumn column = columnOf({"one", "two", "three"});
    column.erase(0);
    column.set(0, "2");
    column.set(1, "a much longer text than before");
    column.erase(7);
    column.set(9, "ignored");
    EXPECT_EQ(textsOf(column), (Texts{"2", "a much longer text than before"}));
}

TEST(TextColumn, AppendingFromItselfCopiesTheOldTexts) {
    TextColumn column = columnOf({"x", "yz"});
    column.appendAll(column);
    column.pushFrom(column, 1);
    const std::size_t rows[] = {3, 0};
    column.appendRows(column, rows);
    EXPECT_EQ(textsOf(column), (Texts{"x", "yz", "x", "yz", "yz", "yz", "x"}));
}

TEST(TextColumn, RepeatsForProducts) {
    const TextColumn source = columnOf({"a", "b"});
    TextColumn whole;
    whole.appendRepeated(source, 2, 2);
    TextColumn each;
    each.appendEachRepeated(source, 3, 2);  // the third text is missing: empty
    EXPECT_EQ(textsOf(whole), (Texts{"a", "b", "a", "b"}));
    EXPECT_EQ(textsOf(each), (Texts{"a", "a", "b", "b", "", ""}));
}

// The repeats copy runs of texts a segment at a time: the same texts as
// appending them one by one, across segments of the source and the target,
// from a target that does not start at a segment, past 64 KiB of bytes, and
// reading missing texts as empty.
TEST(TextColumn, RepeatsAcrossSegmentsAreTheTextsOneByOne) {
    TextColumn source;
    for (int i = 0; i < 5000; ++i)
        source.append(i % 7 == 0 ? std::string() : std::string(static_cast<std::size_t>(i % 41), 'a' + i % 26));
    for (const std::size_t count : {std::size_t{3}, std::size_t{4096}, std::size_t{5000}, std::size_t{5003}}) {
        SCOPED_TRACE(count);
        TextColumn whole = columnOf({"x", "yy"});
        TextColumn each = columnOf({"x", "yy"});
        whole.appendRepeated(source, count, 3);
        each.appendEachRepeated(source, count, 3);
        Texts expectedWhole{"x", "yy"};
        Texts expectedEach{"x", "yy"};
        for (int t = 0; t < 3; ++t) {
            for (std::size_t i = 0; i < count; ++i)
                expectedWhole.emplace_back(source.at(i));
        }
        for (std::size_t i = 0; i < count; ++i) {
            for (int t = 0; t < 3; ++t)
                expectedEach.emplace_back(source.at(i));
        }
        EXPECT_EQ(textsOf(whole), expectedWhole);
        EXPECT_EQ(textsOf(each), expectedEach);
        std::size_t bytes = 0;
        for (const std::string& text : expectedWhole)
            bytes += text.size();
        EXPECT_EQ(whole.byteSize(), bytes);
        EXPECT_EQ(each.byteSize(), bytes);
    }
    TextColumn self = columnOf({"a", "b"});
    self.appendRepeated(self, 2, 2);
    EXPECT_EQ(textsOf(self), (Texts{"a", "b", "a", "b", "a", "b"}));
}

TEST(TextColumn, WhereOperationsWorkInOnePass) {
    TextColumn column = columnOf({"1", "22", "333", "4444"});
    column.setWhere({true, false, true}, "new");
    EXPECT_EQ(textsOf(column), (Texts{"new", "22", "new", "4444"}));
    column.eraseWhere({true, false, false, true});
    EXPECT_EQ(textsOf(column), (Texts{"22", "new"}));
    EXPECT_EQ(column.byteSize(), 5u);
}

}  // namespace

namespace {

// Segments switch from two-byte to four-byte offsets past 64 KiB, and hold a
// fixed number of texts: texts on both sides of either boundary read back.
TEST(TextColumn, TextsAcrossOffsetWidthsAndSegmentsReadBack) {
    TextColumn column;
    std::vector<std::string> expected;
    for (int i = 0; i < 10000; ++i) {
        std::string text(i % 97 == 0 ? 3000 : i % 7, static_cast<char>('a' + i % 26));
        text += std::to_string(i);
        column.append(text);
        expected.push_back(text);
    }
    column.set(5, std::string(70000, 'z'));  // widens the first segment
    expected[5] = std::string(70000, 'z');
    column.pushFrom(column, 9999);
    expected.push_back(expected[9999]);
    ASSERT_EQ(textsOf(column), expected);
    std::size_t bytes = 0;
    for (const std::string& text : expected)
        bytes += text.size();
    EXPECT_EQ(column.byteSize(), bytes);
}

}  // namespace

namespace {

// Regression: a segment whose first text alone passes 64 KiB switched to wide
// offsets with no offsets to copy, and kept reading the narrow ones.
TEST(TextColumn, FirstTextOver64KiBKeepsItsBytes) {
    TextColumn column;
    column.append(std::string(65536, 'a'));
    column.append("b");
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(column.at(0), std::string(65536, 'a'));
    EXPECT_EQ(column.at(1), "b");
}

}  // namespace

namespace {

// Truncating undoes appends: it keeps the first texts across segment and
// offset-width boundaries, and the column takes appends again afterwards.
TEST(TextColumn, TruncateKeepsTheFirstTexts) {
    for (const std::size_t kept : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{9000}, std::size_t{10000}}) {
        TextColumn column;
        std::vector<std::string> expected;
        for (int i = 0; i < 10000; ++i) {
            std::string text = i == 4100 ? std::string(70000, 'w') : std::to_string(i);
            column.append(text);
            expected.push_back(std::move(text));
        }
        column.truncate(kept);
        expected.resize(kept);
        column.append("after");
        expected.push_back("after");
        ASSERT_EQ(textsOf(column), expected) << kept;
        std::size_t bytes = 0;
        for (const std::string& text : expected)
            bytes += text.size();
        EXPECT_EQ(column.byteSize(), bytes) << kept;
        EXPECT_EQ(column.byteSizeOfFirst(2), expected.size() < 2 ? bytes : expected[0].size() + expected[1].size());
    }
}

}  // namespace

namespace {

// Gathering by index fills segments a block at a time: gathers that start in a
// partly filled segment, cross segment boundaries, pass 64 KiB within a
// segment (two-byte to four-byte offsets, also in a segment already wide and
// truncated back under 64 KiB), read out of range or from the column itself
// give the texts of the indexes, in order.
TEST(TextColumn, GatheringByIndexGivesTheTextsOfTheIndexes) {
    TextColumn source;
    std::vector<std::string> texts;
    for (int i = 0; i < 9000; ++i) {
        texts.push_back(std::string(i % 13 == 0 ? 400 : i % 5, static_cast<char>('a' + i % 26)) + std::to_string(i));
        source.append(texts.back());
    }
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < 20000; ++i)
        indexes.push_back((i * 7919) % 9001);  // 9000 is out of range: empty
    TextColumn target = columnOf({"first", "second"});
    Texts expected{"first", "second"};
    target.appendRows(source, indexes);
    for (const std::size_t index : indexes)
        expected.push_back(index < texts.size() ? texts[index] : std::string());
    ASSERT_EQ(textsOf(target), expected);

    target.truncate(4096 + 3);  // a wide segment kept with three texts
    expected.resize(4096 + 3);
    const std::size_t back[] = {0, 1, 4096, 4095};
    target.appendRows(target, back);
    for (const std::size_t index : back)
        expected.push_back(expected[index]);
    ASSERT_EQ(textsOf(target), expected);
    std::size_t bytes = 0;
    for (const std::string& text : expected)
        bytes += text.size();
    EXPECT_EQ(target.byteSize(), bytes);
}

}  // namespace

namespace {

// What a shared text's holder reads must not change, whatever the column
// does next: each change below is followed by a check of the held texts.
TEST(TextColumn, SharedTextsStayAsTheyWereThroughEveryChange) {
    const std::vector<std::pair<std::string, void (*)(TextColumn&)>> changes = {
        {"set", [](TextColumn& c) { c.set(1, "changed"); }},
        {"erase", [](TextColumn& c) { c.erase(0); }},
        {"setWhere",
         [](TextColumn& c) {
             c.setWhere({true, true, true}, "x");
         }},
        {"eraseWhere",
         [](TextColumn& c) {
             c.eraseWhere({true, true, true});
         }},
        {"truncate and append",
         [](TextColumn& c) {
             c.truncate(1);
             c.append("other");
             c.append("more");
         }},
        {"clear and append",
         [](TextColumn& c) {
             c.clear();
             c.append("other");
         }},
        {"append past the segment",
         [](TextColumn& c) {
             for (int i = 0; i < 5000; ++i)
                 c.append(std::string(20, 'y'));
         }},
        {"append from itself", [](TextColumn& c) { c.appendAll(c); }},
        {"assign a copy",
         [](TextColumn& c) {
             TextColumn other;
             other.append("z");
             c = other;
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TextColumn column;
        for (const char* text : {"a", "bb", "ccc"})
            column.append(text);
        const auto first = column.share(0);
        const auto last = column.share(2);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(last->local, 2U);
        EXPECT_TRUE(first->texts.sameSegment(last->texts));
        EXPECT_FALSE(column.emptyLast());  // shared: kept as it is
        change(column);
        EXPECT_EQ(first->texts.at(0), "a");
        EXPECT_EQ(first->texts.at(1), "bb");
        EXPECT_EQ(last->texts.at(2), "ccc");
    }
}

TEST(TextColumn, CopiesShareNothingWithTheColumn) {
    TextColumn column;
    column.append("a");
    const auto held = column.share(0);
    TextColumn copy = column;
    copy.truncate(0);
    copy.append("b");
    EXPECT_TRUE(copy.emptyLast());  // the copy's segment is its own
    EXPECT_EQ(held->texts.at(0), "a");
    EXPECT_EQ(column.at(0), "a");
    EXPECT_FALSE(column.share(1));
    EXPECT_EQ(held->texts.at(7), "");
}

}  // namespace
