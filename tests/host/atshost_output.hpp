// The fixture of the tests that read what atshost wrote: a folder of the test's own (tests/support/program.hpp),
// made empty when the test starts and removed when it ends, and its files read whole.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program.hpp"

namespace atstest {

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const std::filesystem::path& path) { return readFile(path); }

    TestFolder dir_{"atshost-out"};
};

}  // namespace atstest
