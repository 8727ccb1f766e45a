// Fixtures of the data tests: the engine started once per suite, and a copy
// of the run directory's tables in the test machine's directory with the
// registry rewritten from its CONFIG, as start-up does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "InstalledTables.h"
#include "TestMachine.h"
#include "store/Engine.h"
#include "store/Registry.h"

class InstalledData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(EngineInit(), 0); }
    static void TearDownTestSuite() { EngineExit(); }
};

class InstalledRunDirectory : public InstalledData {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const fs::directory_entry& entry : fs::directory_iterator(installed::RunPath(""))) {
            const std::string name = entry.path().filename().string();
            // The tables only: the glyph and help files are not needed here.
            if (entry.is_directory() || name.rfind("CONFIG", 0) == 0 ||
                name.rfind("ORGANIZE", 0) == 0) {
                fs::copy(entry.path(), machine.directory() / name, fs::copy_options::recursive);
            }
        }
        ASSERT_EQ(ReadDirectoryConfig(), 0);
    }
    void TearDown() override { TableRegistryReset(); }

    testing_support::TestMachine machine;
};
