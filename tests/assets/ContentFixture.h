#pragma once
// A throw-away content root: tests write the files they need and load them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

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
    std::filesystem::path root_;
    std::filesystem::path previousRoot_;
};

}  // namespace kl::test
