/*
 * Gives each test its own folder, made by mkdtemp and held in dir_, and deletes it with everything
 * in it after the test; the static helpers write and read whole files in binary mode.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with its contents afterwards.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lrk::files::testing {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six trailing X characters in place, so the name must be a writable
    // array, not a string literal.
    char name[] = "/tmp/lrk-files-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps TearDown from throwing when the folder is already gone.
    std::filesystem::remove_all(dir_, ec);
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

}  // namespace lrk::files::testing
