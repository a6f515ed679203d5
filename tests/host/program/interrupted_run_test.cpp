// The built atshost interrupted mid-run: no partial file is left, the older output is as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const fs::path& path) { return atstest::readFile(path); }

    atstest::TestFolder dir_{"atshost-out"};
};

// A long traced drive interrupted by SIGINT or SIGTERM once its trace is being written: the process ends by that
// signal, the partial trace is gone and the older trace is as it was.
TEST_F(AtshostOutput, AnInterruptedRunLeavesNoPartialFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        atstest::writeFile(dir_ / "big.csv", "older trace\n");
        const std::string drive = std::string(SOURCE_DIR) + "/bench/long-run.drive";
        const std::vector<std::string> command = {ATSHOST, "drive", PLUGIN_Ats, drive, "--any-plugin", "--trace",
                                                  "big.csv"};
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // As from a terminal: the signals with their default action, whatever the test runner left them at.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            const int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || ::chdir(dir_.path().c_str()) != 0) _exit(127);
            dup2(null, 0);
            dup2(null, 1);
            std::vector<char*> argv;
            for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Until the writer thread has written some of the trace (at most 30 s).
        const fs::path partial = dir_ / "big.csv.partial";
        std::error_code error;
        for (int i = 0; i < 3000 && !(fs::exists(partial, error) && fs::file_size(partial, error) > 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(fs::file_size(partial, error), 0u);
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(read(dir_ / "big.csv"), "older trace\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "a file was left";
    }
}

}  // namespace
