#pragma once
// A throw-away content root: tests write the files they need and load them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/core/Engine.h"

namespace kl::test {

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("kartline-content-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        previousRoot_ = Content::Root();
        Content::SetRoot(root_);
    }
    void TearDown() override {
        Content::SetRoot(previousRoot_);
        std::filesystem::remove_all(root_);
    }
    void Write(const std::string& path, const std::string& text) {
        const auto file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    /// A build list of one empty boot scene, installed as the game does: prefabs loaded then may
    /// name other prefabs and assets.
    void InstallBuildList() {
        Write("build.json", R"({"format": 1, "scenes": ["scenes/boot.json"]})");
        Write("scenes/boot.json", R"({"format": 1, "objects": []})");
        Diagnostics diag;
        ASSERT_TRUE(AssetSystem::Current().InstallSceneProvider(diag)) << diag.Summary();
    }
    /// A copy of the prefab at a content path, or null with the reason reported.
    static GameObject* Spawn(const std::string& path) {
        std::string error;
        auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
        EXPECT_TRUE(tmpl) << path << ": " << error;
        return tmpl ? Instantiate(tmpl) : nullptr;
    }
    std::filesystem::path root_;
    std::filesystem::path previousRoot_;
};

}  // namespace kl::test
