// Shared by the host tests: a fresh emulated PC and a scratch directory for every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine.h"

namespace korvan {

class HostTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetMachine();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "korvan-host-tests" /
               (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        resetMachine();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

}  // namespace korvan
