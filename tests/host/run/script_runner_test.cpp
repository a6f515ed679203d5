// The script runner: every frame of an Elapse with frames=N counted, each failed expect line one failure that
// names its line, the rest of the script still run.
#include <gtest/gtest.h>

#include "host/input/text_input.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/script_runner.hpp"
#include "host/script/call_script.hpp"

namespace {

TEST(ScriptRunner, CountsFramesAndNamesEachFailedLine) {
    const atshost::CallScript script = atshost::parseCallScript(atshost::splitInput(
        "s.script",
        "SetVehicleSpec brakeNotches=8\nInitialize 0\n"
        "Elapse speed=0 frames=5\nexpect brake>=0\n"
        "Elapse\nexpect brake<0\nexpect power>=0\nexpect power<0\n"));
    atshost::PluginSession plugin(PLUGIN_orsadastd);
    const atshost::ScriptResult result = atshost::runCallScript(script, plugin, nullptr);
    plugin.dispose();
    EXPECT_EQ(result.frames, 6u);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_TRUE(result.failures[0].starts_with("s.script:6: expected brake<0, got brake=")) << result.failures[0];
    EXPECT_TRUE(result.failures[1].starts_with("s.script:8: expected power<0, got power=")) << result.failures[1];
}

}  // namespace
