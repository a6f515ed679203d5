#include <gtest/gtest.h>

#include "tests/support/fresh_plugin.hpp"

TEST(OrsadaAbi, VersionBeforeAnyOtherCall) {
    atstest::FreshPlugin plugin(PLUGIN_orsadastd);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
}
