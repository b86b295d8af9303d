/*
 * Marks fade-out, and ends the rebuild thread before the audio master goes.
 */
#include "engine/MvShellDsp.h"

#include "engine/MvAudioMaster.h"

MvShellDsp::MvShellDsp() = default;

MvShellDsp::~MvShellDsp()
{
    joinRebuildThread();
    audioMaster_.reset();
}

void MvShellDsp::OnFadeOutComplete()
{
    runtimeState_.exchange(RuntimeFadedOut);
}

void MvShellDsp::Clear()
{
    moduleLatencies_.clear();
}

void MvShellDsp::joinRebuildThread()
{
    // Joining a thread that was never started would throw.
    if (rebuildThread_.joinable())
        rebuildThread_.join();
}
