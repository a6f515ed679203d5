// No entry point of any plug-in makes a system call: a child process runs a long run of every entry point under a
// seccomp filter that allows nothing but the final exit, so any system call of the plug-in ends the child with
// SIGSYS.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "perf/built_plugins.hpp"
#include "tests/perf/call_storm.hpp"
#include "recorder/recording_stream.hpp"
#include "tests/perf/recorder_run.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {
// Test names and failure messages show the plug-in by name.
inline void PrintTo(const BuiltPluginFile& plugin, std::ostream* out) { *out << plugin.name; }
}  // namespace atstest

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t thisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t thisArchitecture = AUDIT_ARCH_AARCH64;
#endif

// From here on the process may only exit; every other system call kills it.
[[nodiscard]] bool forbidSystemCalls() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

constexpr int noFilterExit = 3;
constexpr const char* noFilter = "exit code 3";

// What became of a child that ran `work` under the filter.
std::string runWithoutSystemCalls(void (*work)(const void*), const void* argument) {
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        if (!forbidSystemCalls()) _exit(noFilterExit);
        work(argument);
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "waitpid failed";
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "exited" : "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSYS ? "killed for a system call" : "killed by a signal";
    return "stopped";
}

// The filter works: a child that asks for its process id is killed for it, one that does nothing exits.
TEST(SystemCallFilter, KillsOnAnySystemCall) {
    const std::string idle = runWithoutSystemCalls([](const void*) {}, nullptr);
    if (idle == noFilter) GTEST_SKIP() << "this kernel or container refuses seccomp filters";
    EXPECT_EQ(idle, "exited");
    EXPECT_EQ(runWithoutSystemCalls([](const void*) { syscall(SYS_getpid); }, nullptr), "killed for a system call");
}

class PluginSystemCalls : public testing::TestWithParam<atstest::BuiltPluginFile> {};

INSTANTIATE_TEST_SUITE_P(Plugins, PluginSystemCalls, testing::ValuesIn(atstest::builtPluginFiles),
                         [](const auto& info) { return std::string(info.param.name); });

struct StormArguments {
    const atshost::PluginApi* api;
    atstest::Frame* frame;
};

TEST_P(PluginSystemCalls, NoneAcrossEveryEntryPoint) {
    atstest::FreshPlugin plugin{std::string(GetParam().path)};
    atstest::Frame frame;
    const StormArguments arguments{&plugin.api(), &frame};
    const auto storm = [](const void* raw) {
        const auto* args = static_cast<const StormArguments*>(raw);
        atstest::CallStorm::play(*args->api, args->frame->panel.data(), args->frame->sound.data());
    };
    const std::string outcome = runWithoutSystemCalls(storm, &arguments);
    if (outcome == noFilter) GTEST_SKIP() << "this kernel or container refuses seccomp filters";
    EXPECT_EQ(outcome, "exited");
}

// The recorder's frames make no system call in the steady state: from the start of a run, the text going into its ring.
TEST(RecorderSystemCalls, NoneInTheFramesOfARun) {
    atstest::RecorderRun run(ATSRECORD, PLUGIN_Ats);
    const std::string outcome =
        runWithoutSystemCalls([](const void* raw) { static_cast<atstest::RecorderRun*>(const_cast<void*>(raw))->play(); },
                              &run);
    if (outcome == noFilter) GTEST_SKIP() << "this kernel or container refuses seccomp filters";
    EXPECT_EQ(outcome, "exited");
    run.play();
    run.dispose();
    EXPECT_GT(run.recorded(), 0u) << "nothing was recorded";
    // The frames' text stayed below the fill at which a frame wakes the writer thread: the steady state.
    EXPECT_LT(run.recorded(), atsrecord::RecordingStream::wakeAt) << "the frames woke the writer";
}

}  // namespace
