/*
 * Checks the export tables on parameters registered with a manager rather than on plain structs.
 * ExportAssignParamIndexes writes the numbers into the parameters, and the sorted list and the
 * export records follow those numbers, so it runs before them. Constants need names but no
 * numbers.
 */
#include "patch_manager_fixture.h"

namespace
{
// Gives p a fixed export number through the raw setter, which takes an address and a size, so n
// has to be exactly an int32_t.
void number(PatchParameter_base* p, int32_t n)
{
    p->SetValueRaw(FT_VST_PARAMETER_NUMBER, &n, sizeof(n));
}
} // namespace

TEST_F(PatchManagerTest, ExportedParametersAreNumberedOnceInRankOrder)
{
    CUG* gain = add(L"Gain");
    PatchParameter_base* numbered = registered(gain, 0, DT_FLOAT, L"Zeta");
    PatchParameter_base* gamma = registered(gain, 1, DT_FLOAT, L"Gamma");
    PatchParameter_base* alpha = registered(gain, 2, DT_FLOAT, L"Alpha");
    PatchParameter_base* beta = registered(gain, 3, DT_FLOAT, L"Beta");
    PatchParameter_base* label = registered(gain, 4, DT_TEXT, L"Label");
    // Zeta alone has a number. The rest are registered as Gamma, Alpha, Beta, Label and must
    // follow from 8 on by name instead.
    number(numbered, 7);

    manager().ExportAssignParamIndexes(EXPORT_PLUGIN_PARAMETERS);
    EXPECT_EQ(numbered->vstParameterNumber(), 7);
    EXPECT_EQ(alpha->vstParameterNumber(), 8);
    EXPECT_EQ(beta->vstParameterNumber(), 9);
    EXPECT_EQ(gamma->vstParameterNumber(), 10);
    // The text parameter takes a number like the others, although it is left out of the export
    // records below.
    EXPECT_EQ(label->vstParameterNumber(), 11);
    manager().ExportAssignParamIndexes(EXPORT_PLUGIN_PARAMETERS);
    EXPECT_EQ(gamma->vstParameterNumber(), 10) << "a second run changes nothing";

    std::list<PatchParameter_base*> ranked;
    manager().ExportGetSortedParameters(ranked, EXPORT_PLUGIN_PARAMETERS);
    // By number from 7 to 11, which puts Zeta first although its name sorts last.
    EXPECT_EQ(ranked, (std::list<PatchParameter_base*>{numbered, alpha, beta, gamma, label}));

    const std::vector<VornParamExport> vorn = manager().ExportVornParameters();
    ASSERT_EQ(vorn.size(), 4u) << "the text parameter is not listed";
    EXPECT_EQ(vorn.front().number, 7);
    EXPECT_EQ(vorn.front().name, "Zeta");
    EXPECT_EQ(vorn.back().number, 10);
}

TEST_F(PatchManagerTest, ConstantNamesAreUniqueAndPrivateParametersNameLast)
{
    CUG* gain = add(L"Gain");
    // The three names come down to the same base, so only the ending tells them apart. The private
    // one is registered first to show that this does not earn it the plain name.
    parameter_description hidden =
        describeParameter(0, DT_FLOAT, L"Cut Off", parameter_description::PERSISTANT | parameter_description::PRIVATE);
    PatchParameter_base* secret = manager().RegisterParameter(gain, &hidden);
    PatchParameter_base* first = registered(gain, 1, DT_FLOAT, L"Cut-off");
    PatchParameter_base* second = registered(gain, 2, DT_FLOAT, L"cut off");
    registered(gain, 3, DT_FLOAT, L"");

    const std::map<int32_t, paramSummary> constants = manager().ExportParameterEnums();
    // Four parameters were registered, and the one with an empty name is left out.
    ASSERT_EQ(constants.size(), 3u) << "no constant without a name";
    EXPECT_EQ(constants.at(first->handle).name, "PARAM_CUT_OFF");
    EXPECT_EQ(constants.at(second->handle).name, "PARAM_CUT_OFF_2");
    EXPECT_EQ(constants.at(secret->handle).name, "PARAM_CUT_OFF_3");
    EXPECT_EQ(constants.at(first->handle).datatype, DT_FLOAT);
}
