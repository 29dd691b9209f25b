// A fresh folder of art files that the current machine's DOS view shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "platform/pc.h"

namespace art {

class ArtFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "packview-art-XXXXXX")
            .string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    pc::Machine::make_current(&machine_);
    pc::_fmode = pc::O_BINARY_MODE;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes a file into the folder; the DOS view lists the folder anew.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    machine_.files.set_root(dir_.string());
  }
  std::filesystem::path path(const std::string& name) const {
    return dir_ / name;
  }
  void relist() { machine_.files.set_root(dir_.string()); }

  pc::Machine machine_;
  std::filesystem::path dir_;
};

}  // namespace art
