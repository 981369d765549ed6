/*
 * Loads the plug-in through the shared fixture and checks its reported name.
 */
#include "support_fixture.h"

TEST_F(VelmoraHost, PropertiesAreTheModulesOwn)
{
    ModuleProperties properties{};
    ASSERT_TRUE(modhost::readModuleProperties(*library, properties));
    EXPECT_STREQ(properties.name, "Velmora");
}
