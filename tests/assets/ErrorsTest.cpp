// Broken content: one clear line `file:json/path: message` per problem, and nothing half built.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "ContentFixture.h"
#include "TestTypes.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/Validate.h"

namespace kl::test {
namespace {

struct BrokenCase {
    const char* what;
    // Null only in the deep nesting row, whose text the test builds with Deep.
    const char* document;  // scenes/broken.json
    const char* expected;  // a fragment of the first error line
};

// Deep(3) gives "[[[]]]". The brackets balance, so the depth is the only thing wrong with the
// text. The count must not be negative, because it is cast to an unsigned size.
std::string Deep(int levels) {
    return std::string(size_t(levels), '[') + std::string(size_t(levels), ']');
}

// The fragment may start in the middle of a line, so some rows leave out the file name and the
// front of the path. Each row overwrites the same scene file, so rows do not depend on one
// another; only the prefab cycle row needs a second file, which the test writes beforehand.
const BrokenCase kCases[] = {
    {"wrong type",
     R"({"format": 1, "objects": [{"components": [{"type": "Target", "fields": {"hits": "many"}}]}]})",
     "scenes/broken.json:/objects/0/components/0/fields/hits: expected a whole number, got a string"},
    {"unknown component", R"({"format": 1, "objects": [{"components": [{"type": "Rocket"}]}]})",
     "scenes/broken.json:/objects/0/components/0/type: unknown component type 'Rocket'"},
    {"unknown field",
     R"({"format": 1, "objects": [{"components": [{"type": "Target", "fields": {"hitz": 1}}]}]})",
     "scenes/broken.json:/objects/0/components/0/fields/hitz: unknown field 'hitz' of Target"},
    {"dangling reference",
     R"({"format": 1, "objects": [{"components": [{"type": "Everything", "fields": {"object": "#nobody"}}]}]})",
     "scenes/broken.json:/objects/0/components/0/fields/object: no object or component with id 'nobody'"},
    {"reference of the wrong kind",
     R"({"format": 1, "objects": [{"id": "a", "components": [{"type": "Everything", "fields": {"target": "#a"}}]}]})",
     "fields/target: '#a' ('GameObject') has no test::Target"},
    {"bad format version", R"({"format": 2, "objects": []})",
     "scenes/broken.json:/format: unsupported format 2"},
    {"missing format", R"({"objects": []})", "scenes/broken.json:/: missing \"format\": 1"},
    {"path escaping the root", R"({"format": 1, "objects": [{"prefab": "../outside.json"}]})",
     "scenes/broken.json:/objects/0/prefab: content path '../outside.json' may not leave the content root"},
    {"absolute path",
     R"({"format": 1, "objects": [{"components": [{"type": "Everything", "fields": {"asset": "/etc/passwd"}}]}]})",
     "fields/asset: content path '/etc/passwd' must be relative"},
    {"missing asset",
     R"({"format": 1, "objects": [{"components": [{"type": "Everything", "fields": {"asset": "prefabs/none.json"}}]}]})",
     "fields/asset: missing asset 'prefabs/none.json'"},
    {"prefab cycle", R"({"format": 1, "objects": [{"prefab": "prefabs/loop.json"}]})",
     "prefab cycle: scenes/broken.json -> prefabs/loop.json -> prefabs/loop.json"},
    {"duplicate id", R"({"format": 1, "objects": [{"id": "x"}, {"id": "x"}]})",
     "scenes/broken.json:/objects/1/id: duplicate id 'x'"},
    {"malformed JSON", R"({"format": 1, "objects": [)", "scenes/broken.json:/: malformed JSON"},
    {"deep nesting", nullptr, "nested deeper than 256 levels"},
    {"huge number",
     R"({"format": 1, "objects": [{"components": [{"type": "Target", "fields": {"hits": 1e300}}]}]})",
     "fields/hits: expected a whole number, got 1e+300"},
    {"float out of range",
     R"({"format": 1, "objects": [{"components": [{"type": "Everything", "fields": {"speed": 1e300}}]}]})",
     "fields/speed: number 1e+300 is out of range"},
    {"unknown enum name",
     R"({"format": 1, "objects": [{"components": [{"type": "Everything", "fields": {"mode": "Swim"}}]}]})",
     "fields/mode: 'Swim' is not one of Idle, Run, Fly"},
    {"unknown listener method",
     R"({"format": 1, "objects": [{"id": "t", "components": [{"type": "Target"}, {"type": "Everything", "fields": {"onFire": [{"target": "#t", "component": "Target", "method": "Explode"}]}}]}]})",
     "fields/onFire/0: no callable method 'Explode' on Target (methods: Hit, Add, SetLabel)"},
    {"unknown object key", R"({"format": 1, "objects": [{"nmae": "x"}]})",
     "scenes/broken.json:/objects/0/nmae: unknown key 'nmae'"},
};

class ErrorsTest : public ContentTest {
protected:
    // As a member it is built before SetUp switches the content root and destroyed after TearDown
    // has put the old root back.
    Engine engine;
};

// Loading has two stages, and a fault may show in either. PrepareDocument may give no tree at all;
// if it does give one, BuildTree must refuse it. Both report into the same diagnostics, so the
// check on the message does not care which stage found the fault.
TEST_F(ErrorsTest, EachBrokenDocumentGetsAClearErrorAndLeavesNothing) {
    // A prefab that contains itself. It is written once, outside the loop, since no row changes
    // it.
    Write("prefabs/loop.json", R"({"format": 1, "objects": [{"prefab": "prefabs/loop.json"}]})");
    for (const BrokenCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Write("scenes/broken.json",
              c.document ? c.document : "{\"format\": 1, \"objects\": " + Deep(300) + "}");
        // Taken anew for each row, so that objects left by one row are not blamed on the next.
        const size_t liveBefore = ObjectTable::LiveCount();
        // A fresh list per row makes the first error below belong to this row.
        Diagnostics diag;
        auto tree = PrepareDocument("scenes/broken.json", diag);
        std::vector<GameObject*> roots;
        if (tree) {
            EXPECT_FALSE(BuildTree(*tree, diag, roots));
        }
        // Fatal because the next line reads the first error, which must exist. A row that reports
        // nothing therefore ends the whole test.
        ASSERT_FALSE(diag.Empty());
        EXPECT_NE(diag.Errors()[0].ToString().find(c.expected), std::string::npos) << diag.Summary();
        EXPECT_EQ(ObjectTable::LiveCount(), liveBefore) << "no half-built objects stay behind";
    }
}

TEST_F(ErrorsTest, ValidatorReportsEveryFileAndProblem) {
    // The game asks for its boot scene first; without the request any first scene will do.
    JsonSceneProvider::RequireFirstScene("boot");
    // The requirement is set through a static call and would outlast this test. The destructor
    // withdraws it on every way out, including a failed fatal assertion.
    struct Reset {
        ~Reset() { JsonSceneProvider::RequireFirstScene({}); }
    } reset;
    // Two faults in one list: gone.json is never written, and the first scene is named "level",
    // not "boot".
    Write("build.json", R"({"format": 1, "scenes": ["scenes/level.json", "scenes/gone.json"]})");
    Write(
        "scenes/level.json",
        R"({"format": 1, "objects": [{"components": [{"type": "Rocket"}, {"type": "Target", "fields": {"hits": true}}]}]})");
    // A sound file. It adds to the file count but must add no line to the report.
    Write("prefabs/ok.json", R"({"format": 1, "objects": [{"name": "Fine"}]})");
    Write("resources/Settings/Test.json",
          R"({"format": 1, "type": "TestSettings", "fields": {"interval": "soon"}})");
    size_t files = 0;
    const Diagnostics diag = ValidateContent({root_}, &files);
    // The build list, the level, the prefab and the settings. The scene that is listed but absent
    // does not count as a file.
    EXPECT_EQ(files, 4u);
    std::vector<std::string> lines;
    for (const auto& e : diag.Errors()) lines.push_back(e.ToString());
    // Comparing the whole list fixes the order of the lines as well as their text, so a change in
    // the order in which the validator visits files shows up here.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "build.json:/scenes/1: missing scene 'scenes/gone.json'",
                  "build.json:/scenes/0: the first scene must be \"boot\"",
                  "resources/Settings/Test.json:/fields/interval: expected a whole number, got a string",
                  "scenes/level.json:/objects/0/components/0/type: unknown component type 'Rocket'",
              }));
}

TEST_F(ErrorsTest, ValidateCommandPrintsProblemsAndFails) {
    Write("build.json", R"({"format": 1, "scenes": ["scenes/boot.json"]})");
    Write("scenes/boot.json", R"({"format": 1, "objects": [{"components": [{"type": "Rocket"}]}]})");
    // Only standard output is compared, so standard error is dropped to keep the test log quiet.
    const std::string command = std::string(KARTLINE_BINARY) + " validate " + root_.string() + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    // The pipe is read to its end before pclose, so the command cannot block on a full pipe while
    // the test waits for it to exit.
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
    // pclose waits for the command and returns a wait status, not the exit code; WEXITSTATUS takes
    // the code out of it.
    const int status = ::pclose(pipe);
    EXPECT_EQ(out, "scenes/boot.json:/objects/0/components/0/type: unknown component type 'Rocket'\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // Replaces the broken scene in place, so the same command line now has to succeed. This run
    // goes through std::system, which on this platform gives the same kind of status.
    Write("scenes/boot.json", R"({"format": 1, "objects": [{"name": "Boot"}]})");
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
}

}  // namespace
}  // namespace kl::test
