/*
 * Checks the names a patch manager keeps for its 128 programs: how they are stored, how they are
 * listed as one comma-separated text, and which program numbers are accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "parameters/CPatchManager.h"

TEST(ProgramNames, SeparatorsAreRemovedAndMinusOneMeansTheCurrentProgram)
{
    CPatchManager manager(nullptr);
    manager.SetProgram(4);
    // Commas separate entries in the names list and an equals sign can give an entry a value, so
    // both are taken out: A=1,B becomes A1B. The -1 stores it under program 4, set above.
    manager.setProgramNameIndexed(L"A=1,B", -1);
    EXPECT_EQ(manager.getProgramNameIndexed(4), L"A1B");
    EXPECT_EQ(manager.getProgramNameIndexed(-1), L"A1B");
    EXPECT_EQ(manager.getProgramNameIndexed(5), L"");

    manager.setProgramNameIndexed(L"Lead", 0);
    manager.setProgramNameIndexed(L"", 4);
    EXPECT_EQ(manager.getProgramNameIndexed(0), L"Lead");
    EXPECT_EQ(manager.getProgramNameIndexed(4), L"");
}

TEST(ProgramNames, ListNamesEveryProgramWithNumberedDefaults)
{
    CPatchManager manager(nullptr);
    EXPECT_EQ(manager.getNumPrograms(), 128);

    std::wstring expected;
    for (int i = 1; i <= 128; ++i)
    {
        std::wstring number = std::to_wstring(i);
        // Pads the number to three digits, so 7 gives Patch 007 and 128 gets no zeros.
        expected += (i > 1 ? L"," : L"") + (L"Patch " + std::wstring(3 - number.size(), L'0') + number);
    }
    EXPECT_EQ(manager.programNamesListText(), expected);

    manager.setProgramNameIndexed(L"Bass", 1);
    const std::wstring list = manager.programNamesListText();
    EXPECT_EQ(list.substr(0, 20), L"Patch 001,Bass,Patch");
    EXPECT_EQ(list.substr(list.size() - 9), L"Patch 128");
}

TEST(ProgramNames, ProgramsOutsideTheBankAreIgnored)
{
    CPatchManager manager(nullptr);
    manager.SetProgram(9);
    // An outside number leaves the selection as it was, and is not clamped to 127.
    manager.SetProgram(200);
    EXPECT_EQ(manager.GetProgram(), 9);
    manager.SetProgram(-1);
    EXPECT_EQ(manager.GetProgram(), 9);
}
