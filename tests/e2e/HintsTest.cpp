// Hints: after a mistake, a line on standard error that says how to fix it.
// Each case runs the real binary with --hints and without: standard output and
// the exit status are the same both ways, standard error holds exactly the
// hints with --hints and nothing without. A script without mistakes gets no
// hint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// pets has two rows; toys one attribute.
const std::string setUp =
    "CREATE TABLE pets ( name VARCHAR(8) , age INTEGER ) ;\n"
    "INSERT INTO pets VALUES FROM ( \"Rex\" , 3 ) ;\n"
    "INSERT INTO pets VALUES FROM ( \"Tom\" , 5 ) ;\n"
    "CREATE TABLE toys ( toy VARCHAR(8) ) ;\n";

// Feeds the binary one small script per kind of mistake and compares runs with and without hints.
// Each case supplies a single faulty line, which is placed after the common setUp statements, and
// the exact hint it must cause. A parameterised test performs the runs and compares their streams,
// and a plain test does the same for whole example scripts, where the expected hint text is empty.
// Since the hints quote names from setUp, the table and the setup have to be changed together.
struct HintCase {
    std::string name;
    std::string line;  // after setUp
    std::string hint;  // standard error with --hints, without "hint: " and the line end
};

// GoogleTest finds this function by its parameter type and uses it to describe a case. Without it,
// a failing case would be shown as raw bytes.
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

// Several hints depend on setUp: "the relations are pets, toys" lists both of its tables, and
// "whose attributes are name, age" repeats the columns of pets. Another table or column there
// changes these texts. Each line may cause one hint only, because the test compares the whole of
// standard error. For example, SHOW pets; has just the glued semicolon wrong, and the relation it
// names exists.
const std::vector<HintCase> cases = {
    {"UnquotedValue", "SHOW select ( age > 4 ) pets ;",
     "the right side 4 is neither an attribute nor a quoted value, so the comparison keeps every row; for the "
     "value, write \"4\""},
    {"NoSuchRelationShown", "SHOW nosuch ;",
     "\"nosuch\" names no relation, and the expression yields an empty TEMP; the relations are pets, toys"},
    {"NoSuchOperand", "x <- select ( age > \"4\" ) nosuch ;",
     "\"nosuch\" names no relation, and the expression yields an empty TEMP; the relations are pets, toys"},
    {"NoSuchNameInParentheses", "SHOW ( nosuch + pets ) ;",
     "\"nosuch\" names no relation, and the expression yields an empty TEMP; the relations are pets, toys"},
    {"GluedParentheses", "SHOW select(age>\"4\") pets ;",
     "\"select(age>\"4\")\" is one token: every parenthesis and comma stands apart, between blanks: "
     "\"select ( age>\"4\" )\""},
    {"GluedValues", "INSERT INTO pets VALUES FROM (\"Rex\",3) ;",
     "\"(\"Rex\",3)\" is one token: every parenthesis and comma stands apart, between blanks: \"( \"Rex\" , 3 )\""},
    {"GluedSemicolon", "SHOW pets;",
     "the \";\" is glued to \"pets;\": a statement ends with a \";\" of its own, as in \"pets ;\""},
    {"NoSemicolon", "SHOW pets", "a statement ends with a \";\" of its own, after a blank: \"pets ;\""},
    {"LowerCaseKeyword", "show pets ;", "statement keywords are upper case: write \"SHOW\" for \"show\""},
    {"GluedArrow", "x<- pets ;",
     "\"x<-\" holds \"<-\": a query is \"name <- expression ;\", with \"<-\" between blanks"},
    {"SemicolonAlone", ";", "a \";\" alone is no statement"},
    {"SplitQuotedValue", "INSERT INTO toys VALUES FROM ( \"Pizza Hut\" ) ;",
     "\"Pizza Hut\" is two tokens, \"Pizza and Hut\": a quoted value cannot hold a blank; write it without one, as "
     "in \"Pizza_Hut\""},
    {"DecimalIntoInteger", "INSERT INTO pets VALUES FROM ( \"Max\" , 9.75 ) ;",
     "\"9.75\" is not a whole number, and goes into the INTEGER attribute age as it is written: \"<\", \">\" and "
     "sorting read only its leading digits"},
    {"NoSuchAttribute", "SHOW select ( nom == \"Rex\" ) pets ;",
     "\"nom\" is no attribute of pets, whose attributes are name, age"},
    {"NoSuchSortKey", "SHOW sort ( Age ) pets ;",
     "\"Age\" names no attribute of the relation; attribute names are compared exactly, upper and lower case "
     "included"},
    {"NoSuchGroupingName", "SHOW group ( nm : count ) pets ;",
     "\"nm\" names no attribute of the relation; attribute names are compared exactly, upper and lower case "
     "included"},
    {"NoSuchUpdatedAttribute", "UPDATE pets SET ( agee = 4 ) ;",
     "\"agee\" names no attribute of the relation; attribute names are compared exactly, upper and lower case "
     "included"},
    {"OrderingOnText", "SHOW select ( name > \"M\" ) pets ;",
     "name is VARCHAR(8): \"<\", \"<=\", \">\" and \">=\" compare only INTEGER attributes; \"==\" and \"!=\" "
     "compare text"},
    {"UnionIncompatible", "SHOW pets + toys ;",
     "the operands need the same attribute names in the same order: pets ( name, age ) and toys ( toy ); rename "
     "or project one of them"},
    {"TokensIgnored", "x <- pets + pets toys ;",
     "the tokens \"toys\" after the complete expression are ignored: an expression ends where no operator "
     "follows a term, as in \"R + S - T\""},
    {"RenameInPlace", "x <- rename ( n a ) pets ;",
     "rename applied directly to the stored relation pets renames its attributes for good; \"rename ( ... ) ( "
     "pets )\" renames a copy"},
};

// Standard error is captured apart from standard output, so a hint that went to the wrong stream
// would show up as a difference in the output.
runner::Result runWith(const std::vector<std::string>& arguments, const std::string& input, const fs::path& folder) {
    runner::Options options;
    options.arguments = arguments;
    options.captureStandardError = true;
    return runner::run(RELDB_BINARY, folder, input, options);
}

class Hints : public testing::TestWithParam<HintCase> {};

TEST_P(Hints, GoToStandardErrorAndLeaveStandardOutputAlone) {
    // All cases can share the system's temporary folder because neither setUp nor a case line
    // saves or opens a file.
    const fs::path folder = fs::temp_directory_path();
    // The mistake comes last, after valid statements, so a hint caused by setUp itself would break
    // the exact comparison below.
    const std::string input = setUp + GetParam().line + "\n";
    const runner::Result plain = runWith({}, input, folder);
    const runner::Result hinted = runWith({"--hints"}, input, folder);
    // The expected output is not written down here: the run without options supplies it, so this
    // test checks only that hints change nothing.
    EXPECT_EQ(hinted.output, plain.output);
    EXPECT_EQ(hinted.status, plain.status);
    EXPECT_EQ(plain.error, "");
    // The prefix and the line end are added here, which is why the table holds the bare text. An
    // additional hint or a missing line feed fails the case.
    EXPECT_EQ(hinted.error, "hint: " + GetParam().hint + "\n");
    // A later --no-hints must cancel --hints, so the same mistake then leaves standard error
    // empty.
    EXPECT_EQ(runWith({"--hints", "--no-hints"}, input, folder).error, "");
}

// The case name becomes the last part of the test name, so it must be unique and made of letters,
// digits or underscores, without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, Hints, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<HintCase>& info) { return info.param.name; });

// The example scripts make no mistake: no hint, and the same output.
TEST(HintsOfCleanScripts, AreNone) {
    for (const char* script : {"library-queries.txt", "courses-queries.txt"}) {
        const std::string input = readFile(fs::path(RELDB_EXAMPLES_DIR) / script);
        // An empty script would give no hint either and pass without testing anything, so the test
        // stops here in that case.
        ASSERT_FALSE(input.empty()) << script;
        // The scripts run inside the examples folder, so that relative file names in them refer to
        // the files stored there.
        const runner::Result plain = runWith({}, input, RELDB_EXAMPLES_DIR);
        const runner::Result hinted = runWith({"--hints"}, input, RELDB_EXAMPLES_DIR);
        EXPECT_EQ(hinted.error, "") << script;
        // Matching output shows that --hints also leaves a longer script without mistakes
        // unchanged.
        EXPECT_EQ(hinted.output, plain.output) << script;
    }
}

}  // namespace
