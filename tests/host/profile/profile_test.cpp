// Profiles: what they may mean other than they say is a warning, not a refusal; the run goes on with them.
#include <gtest/gtest.h>

#include <string>

#include "host/commands/command_inputs.hpp"
#include "host/profile/profile.hpp"

namespace {

TEST(ProfileWarnings, TwoKeysOfOneName) {
    const atshost::Profile profile = atshost::parseProfile(
        "plugin = \"orsadastd\"\n"
        "keys = [ { key = 4, name = \"reset\" },\n"
        "         { key = 5, name = \"reset\" },\n"
        "         { key = 6, name = \"horn\" } ]\n",
        "p.toml");
    ASSERT_EQ(profile.keys.size(), 3u);
    ASSERT_EQ(profile.warnings.size(), 1u);
    EXPECT_EQ(profile.warnings[0], "p.toml:3: warning: keys 4 and 5 are both named 'reset', so their presses read "
                                   "alike (give each key a name of its own)");
    EXPECT_TRUE(atshost::parseProfile("plugin = \"x\"\nkeys = [ { key = 4, name = \"a\" }, { key = 5, name = \"b\" } ]\n",
                                      "p.toml")
                    .warnings.empty());
}

// A lamp on a slot the plug-in's built-in profile does not name, or has unused, stays dark; one it writes, or a
// slot of another kind, says nothing; a plug-in without a built-in profile is not known to leave any slot alone.
TEST(ProfileWarnings, LampOnASlotThePluginNeverWrites) {
    const atshost::Profile* known = atshost::bundledProfile("orsadastd");
    ASSERT_NE(known, nullptr);
    std::int32_t written = -1;
    for (const atshost::NamedSlot& slot : known->panel) {
        if (slot.kind == atshost::SlotKind::Lamp) written = slot.slot;
    }
    ASSERT_GE(written, 0);
    const std::string text = "plugin = \"orsadastd\"\npanel = [ { slot = " + std::to_string(written) +
                             ", name = \"known\", kind = \"lamp\" }, { slot = 250, name = \"dark\", kind = \"lamp\" },"
                             " { slot = 251, name = \"count\", kind = \"number\" } ]\n";
    atshost::Profile profile = atshost::parseProfile(text, "p.toml");
    atshost::warnUnwrittenLamps(profile, known);
    ASSERT_EQ(profile.warnings.size(), 1u);
    EXPECT_EQ(profile.warnings[0], "p.toml: warning: the lamp dark is on panel slot 250, which orsadastd never writes "
                                   "(its built-in profile names no such slot), so it stays dark");
    atshost::Profile unknown = atshost::parseProfile(text, "p.toml");
    atshost::warnUnwrittenLamps(unknown, nullptr);
    EXPECT_TRUE(unknown.warnings.empty());
}

}  // namespace
