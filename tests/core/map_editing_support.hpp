#pragma once
// Shared set-up of the map editing tests: the reader takes its modules from
// the shipped command catalog, as it does in the application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog.hpp"

namespace mapstead::testing {

inline std::filesystem::path planner_fixture(const std::string& name) {
    return std::filesystem::path(MAPSTEAD_FIXTURES) / "planner" / name;
}

inline std::string read_fixture(const std::string& name) {
    std::ifstream in(planner_fixture(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The scripts of these tests are read with the shipped catalog
// (shipped_catalog.hpp).
class MapEditingTest : public ::testing::Test {};

// Physical lines with their endings, for line-by-line comparison.
inline std::vector<std::string> physical_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        current.push_back(c);
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

}  // namespace mapstead::testing

namespace mapstead::testing {

// A fresh project folder under the system's temporary folder, removed again
// at the end of the test.
class TempProject {
public:
    TempProject() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("mapstead-planner-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempProject() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempProject(const TempProject&) = delete;
    TempProject& operator=(const TempProject&) = delete;

    std::string dir() const { return path_.string(); }
    void touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

private:
    std::filesystem::path path_;
};

}  // namespace mapstead::testing
