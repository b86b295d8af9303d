// Built-in modules register from static initialisers that run before main, in an
// order the program does not choose; the registry must be ready for the first one.

#include <gtest/gtest.h>

#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"

namespace
{
ug_base* noModule()
{
    return nullptr;
}

const int registeredFromCode =
    ModuleFactory_RegisterModule(L"test static kind", L"Static", L"Tests", nullptr, &noModule, 0x100);
const int registeredFromXml = RegisterPluginWithXml_lib(
    0, R"(<Plugin id="test static xml"><Audio><Pin name="In"/></Audio></Plugin>)", nullptr);

TEST(StaticRegistration, KindsRegisteredBeforeMainAreFound)
{
    EXPECT_EQ(registeredFromCode, 1);
    EXPECT_EQ(registeredFromXml, 0);
    Module_Info* fromCode = CModuleFactory::Instance()->GetById(L"test static kind");
    ASSERT_NE(fromCode, nullptr);
    EXPECT_EQ(fromCode->name, L"Static");
    Module_Info* fromXml = CModuleFactory::Instance()->GetById(L"test static xml");
    ASSERT_NE(fromXml, nullptr);
    EXPECT_EQ(fromXml->dspPins.size(), 1u);
}
} // namespace
