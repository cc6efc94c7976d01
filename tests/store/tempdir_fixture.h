// A fresh private directory per test, removed afterwards, with small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace korvan::testing {

// Gives each test its own directory, made in SetUp and deleted in TearDown, with its path in dir.
// The static helpers take full paths, so tests build theirs from dir.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvan-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // A test may have dropped its own access to dir, which would stop remove_all.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir);
    }

    static std::string readBytes(const std::filesystem::path& path)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeBytes(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Settings files are private to their owner, or korvan refuses them.
    static void writeSettings(const std::filesystem::path& path, const std::string& bytes)
    {
        writeBytes(path, bytes);
        ::chmod(path.c_str(), 0600);
    }
    static mode_t modeOf(const std::filesystem::path& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Drops the file type: 0100600 becomes 0600.
        return st.st_mode & 07777;
    }

    std::filesystem::path dir;
};

}  // namespace korvan::testing
