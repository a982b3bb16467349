// The game binary boots the shipped content: level 1 first, N goes on, and the numbers outlive the
// process.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

struct RunResult {
    int exitCode;
    std::string out;
};

RunResult Kartline(const std::string& args) {
    const std::string command = std::string(KARTLINE_BINARY) + " " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe.get())) out.append(buffer, n);
    const int status = pclose(pipe.release());
    return {WEXITSTATUS(status), out};
}

bool Has(const std::string& out, const std::string& fragment) {
    return out.find(fragment) != std::string::npos;
}

class HeadlessBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kartline-boot-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Args(const std::string& more) const {
        return "--headless --data-dir '" + (dir_ / "data").string() + "' " + more;
    }
    std::string Script(const std::string& text) const {
        const auto path = dir_ / "input.txt";
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(HeadlessBoot, BootsIntoLevelOneAndGoesOnWithN) {
    const RunResult first = Kartline(Args("--frames 60"));
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_TRUE(Has(first.out, R"("scene":"level1")")) << first.out;
    EXPECT_TRUE(
        Has(first.out,
            R"("curLevelNum":1,"curRealLevelNum":1,"nextLevelNum":2,"nextRealLevelNum":2,"booted":true)"))
        << first.out;

    const std::string script = Script("70 key-down n\n71 key-up n\n150 key-down n\n151 key-up n\n");
    const RunResult next = Kartline(Args("--frames 220 --input '" + script + "'"));
    ASSERT_EQ(next.exitCode, 0) << next.out;
    EXPECT_TRUE(Has(next.out, R"("scene":"level3")")) << next.out;
    EXPECT_TRUE(Has(next.out, R"("curLevelNum":3,"curRealLevelNum":3)")) << next.out;

    // A new process goes on where the last one stopped.
    const RunResult again = Kartline(Args("--frames 60"));
    EXPECT_TRUE(Has(again.out, R"("scene":"level3")")) << again.out;
    EXPECT_TRUE(
        Has(again.out, R"("curLevelNum":3,"curRealLevelNum":3,"nextLevelNum":4,"nextRealLevelNum":2)"))
        << again.out;
}

TEST_F(HeadlessBoot, TheShippedContentValidates) {
    const RunResult r = Kartline("validate '" + std::string(KARTLINE_SOURCE_DIR) + "/content'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

}  // namespace
