// Every engine the program builds finds a "MV Default Setter"; the tests' engines
// do too, whatever order the tests run in.

#include <gtest/gtest.h>

#include "test_modules.h"

namespace
{
class DefaultSetterEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { enginetest::RegisterStandInDefaultSetter(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new DefaultSetterEnvironment);
} // namespace
