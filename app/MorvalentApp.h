#pragma once

// The concrete application both front ends create.
//
// GUI thread only.

#include "app/MorvalentAppBase.h"

class MorvalentApp : public CMorvalentAppBase
{
public:
    /// Copies the folders back into the settings, keeps the 10 newest recent files
    /// and writes the settings file; a failed write keeps the old file. // [GUI thread]
    void SaveSettings() override;
};
