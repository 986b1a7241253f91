// A fresh folder per test, removed afterwards, with raw byte access to files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// Each test gets its own folder under the system temporary directory, created before the test body
// runs and deleted with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name plus a random number makes the folder name, so a rerun of a test or a
        // leftover folder from an earlier run is unlikely to clash.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("fenwa-peer-") + test->name() + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path file(const std::string& name) const { return folder / name; }

    void put(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before `put` returns; binary mode keeps the bytes unchanged.
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string bytes_of(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder;
};
