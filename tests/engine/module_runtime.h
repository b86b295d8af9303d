#pragma once

// A recording module with an audio master and a host of its own, as in one
// engine run: two of them stand for two engines of one process.

#include "fake_audio_master.h"
#include "test_modules.h"

namespace enginetest
{

struct ModuleRuntime
{
    ModuleRuntime() : master(&shell) { module.audioMaster = &master; }
    FakeShell shell;
    FakeAudioMaster master;
    RecordingModule module;
};

} // namespace enginetest
