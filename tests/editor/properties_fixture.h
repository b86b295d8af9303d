#pragma once
// A properties view model watching a real document: modules of the document
// fixture, parameters registered with the root's patch manager, and a panel
// stand-in that counts rebuild requests.

#include "editor/PropertiesViewModel.h"
#include "parameters/patch_manager_fixture.h"

struct RebuildCounter : vorn_forms::IObserver
{
    void OnModelWillChange() override { ++requests; }
    int requests = 0;
};

class PropertiesTest : public PatchManagerTest
{
protected:
    PropertiesTest()
    {
        app.RegisterObserver(&model);
        model.addObserver(&panel);
    }

    void show(CDocOb* object) { app.VO_Notify(11, object); }
    std::vector<std::string> layoutTexts() const
    {
        return {model.layoutX.get(), model.layoutY.get(), model.layoutWidth.get(), model.layoutHeight.get()};
    }

    RebuildCounter panel;
    PropertiesViewModel model;
};
