// A fresh folder of art files that the current machine's DOS view shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "tests/support/temp_dir.h"

namespace art {

class ArtFolder : public testing::Test {
 protected:
  void SetUp() override {
    pc::Machine::make_current(&machine_);
    pc::_fmode = pc::O_BINARY_MODE;
  }

  // Writes a file into the folder; the DOS view lists the folder anew.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    machine_.files.set_source(pc::make_directory_source(dir_.string()));
  }
  std::filesystem::path path(const std::string& name) const {
    return dir_ / name;
  }
  void relist() {
    machine_.files.set_source(pc::make_directory_source(dir_.string()));
  }

  pc::Machine machine_;
  test_support::TempDir scratch_{"art"};
  std::filesystem::path dir_ = scratch_.path();
};

}  // namespace art
