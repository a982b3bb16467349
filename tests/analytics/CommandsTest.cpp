// The game binary: a headless run of three levels leaves their progression in the outbox, the
// makers' commands print and summarise it, and with a local collector configured the outbox
// drains, also after the game was killed in the middle of an upload.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Collector.h"
#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

using kl::test::RunKartline;
using kl::test::ScratchDir;
using test::Collector;
using test::Reply;

// Holds through three levels, tapping into each (the road takes about 15 s).
// Three levels played by a finger that holds through each road and then taps the level-complete
// panel's NEXT (270, 260), which also restarts a failed level: level 1 is completed, level 2 fails
// once (the death, then the reload) before it is completed, and level 3 fails.
std::string ThreeLevels() {
    std::string script;
    for (int cycle = 0, frame = 30; cycle < 5; ++cycle, frame += 1400) {
        script += std::to_string(frame) + " tap\n" + std::to_string(frame + 30) + " hold 1000\n";
        for (int tap = frame + 1050; tap < frame + 1350; tap += 25)
            script += std::to_string(tap) + " tap 270 260\n";
    }
    return script;
}

std::vector<nlohmann::json> Stored(const std::string& dataDir) {
    const auto run = RunKartline("analytics --data-dir '" + dataDir + "'");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<nlohmann::json> out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') out.push_back(nlohmann::json::parse(line));
    return out;
}

// A copy of the shipped content whose analytics settings send to `endpoint`.
std::string ContentWithCollector(const ScratchDir& dir, const std::string& endpoint) {
    const std::string root = dir / "content";
    std::filesystem::copy(std::string(KARTLINE_SOURCE_DIR) + "/content", root,
                          std::filesystem::copy_options::recursive);
    std::ofstream(root + "/resources/Settings/AnalyticsSettings.json")
        << R"({"format": 1, "type": "AnalyticsSettings", "fields": {"collectorEndpoint": ")" << endpoint
        << R"(", "uploadBatchSize": 20, "requestTimeoutSeconds": 60}})";
    return root;
}

TEST(AnalyticsCommands, ThreeLevelsLeaveTheirProgressionAndMakeAReport) {
    ScratchDir scratch;
    ScratchDir::Write(scratch / "input.txt", ThreeLevels());
    const auto run = RunKartline("--headless --frames 7000 --data-dir '" + scratch.Path() + "' --input '" +
                                 (scratch / "input.txt") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> progression;
    for (const auto& e : Stored(scratch.Path()))
        if (e["name"] == "progression")
            progression.push_back(e["params"]["status"].get<std::string>() + " " +
                                  e["params"]["progression01"].get<std::string>());
    const std::vector<std::string> expected{"Start Level-0001", "Complete Level-0001", "Start Level-0002",
                                            "Fail Level-0002",  "Fail Level-0002",     "Complete Level-0002",
                                            "Start Level-0003", "Fail Level-0003"};
    EXPECT_EQ(progression, expected) << run.out;

    const std::string page = scratch / "report.html";
    const auto report = RunKartline("report '" + page + "' --data-dir '" + scratch.Path() + "'");
    ASSERT_EQ(report.exitCode, 0) << report.out;
    const std::string html = ScratchDir::Read(page);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    for (const char* level : {"Level-0001", "Level-0002", "Level-0003"})
        EXPECT_NE(html.find(level), std::string::npos);
    EXPECT_NE(html.find("Ad events per level"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);  // self-contained
}

TEST(AnalyticsCommands, AnEmptyDataDirectoryHasNothingToShow) {
    ScratchDir scratch;
    const auto run = RunKartline("analytics --data-dir '" + scratch.Path() + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("no events recorded yet"), std::string::npos);
    ScratchDir::Write(scratch / "analytics.db",
                      "not a database at all, and long enough to be read as one....");
    EXPECT_EQ(RunKartline("analytics --data-dir '" + scratch.Path() + "'").exitCode, 1);
}

TEST(AnalyticsCommands, AKillDuringAnUploadLosesNothingAndTheOutboxDrains) {
    ScratchDir scratch;
    // The first upload hangs; the game is killed while it waits.
    Collector collector({Reply{.delaySeconds = 60}, Reply{}});
    const std::string content = ContentWithCollector(scratch, collector.Url());
    const std::string data = scratch / "data";
    const std::string binary = KARTLINE_BINARY;
    const pid_t child = fork();
    if (child == 0) {
        ::execl(binary.c_str(), binary.c_str(), "--headless", "--frames", "100000000", "--content",
                content.c_str(), "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const bool uploading = collector.WaitForRequests(1, 60);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(uploading);
    std::set<std::string> recorded;
    for (const auto& e : Stored(data)) recorded.insert(e["eventId"].get<std::string>());
    ASSERT_FALSE(recorded.empty());

    // The next launch sends everything again and drains the outbox.
    const auto run =
        RunKartline("--headless --frames 240 --content '" + content + "' --data-dir '" + data + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // What the killed run stored has gone (events of the second run itself may still wait for their
    // batch: the uploader's pace is in real seconds, the run's frames are not).
    for (const auto& e : Stored(data)) EXPECT_EQ(recorded.count(e["eventId"].get<std::string>()), 0u);
    const auto requests = collector.Requests();
    ASSERT_GE(requests.size(), 2u);
    std::map<std::string, int> accepted;
    for (const auto& r : requests) {
        const auto body = nlohmann::json::parse(r.body);
        if (r.answeredWith == 200)
            for (const auto& e : body["events"]) ++accepted[e["eventId"].get<std::string>()];
    }
    // The batch cut off by the kill was never answered; its events went again.
    EXPECT_EQ(requests[0].answeredWith, 0);
    const auto cutOff =
        nlohmann::json::parse(requests[0].body);  // kept: a loop over a temporary's member dangles
    for (const auto& e : cutOff["events"]) EXPECT_EQ(accepted[e["eventId"].get<std::string>()], 1);
    for (const auto& id : recorded) EXPECT_EQ(accepted[id], 1) << id;
    for (const auto& [id, count] : accepted) EXPECT_EQ(count, 1) << id;
}

}  // namespace
}  // namespace kl
