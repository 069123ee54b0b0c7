// Shared by the app tests: whole-file reads and writes, and a fixture that
// points VORNA_HOME at a fresh temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/base/qnsystem.h"

namespace apptest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Makes /tmp/<prefix>-XXXXXX; empty when it could not be made.
inline std::string MakeTempDir(const std::string& prefix)
{
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return {};
    return tmpl;
}

// A fresh home folder under /tmp/<prefix>-XXXXXX, set as VORNA_HOME with its
// base folders made; removed afterwards.
class TempHomeTest : public ::testing::Test {
protected:
    explicit TempHomeTest(const char* prefix) : prefix_(prefix) {}
    void SetUp() override
    {
        home = MakeTempDir(prefix_);
        ASSERT_FALSE(home.empty());
        ::setenv("VORNA_HOME", home.c_str(), 1);
        ASSERT_TRUE(InitializeBaseFolders());
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    std::string home;

private:
    const char* prefix_;
};

}  // namespace apptest
