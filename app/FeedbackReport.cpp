// Showing a feedback loop: the modules along it are highlighted, the last one is
// shown, and the user is told what to do.

#include <algorithm>

#include "app/MorvalentAppBase.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "engine/FeedbackTrace.h"

namespace
{
// Null without a document, for an unknown handle, or when the handle belongs to something that is
// not a CUG.
CUG* moduleOf(MorvalentDoc* doc, int32_t handle)
{
    return doc ? dynamic_cast<CUG*>(doc->handleOwner()->HandleToObjectWithNull(handle)) : nullptr;
}
} // namespace

// Repeats the first module at the end because ApplyHighlights joins only neighbours: handles 3, 7,
// 9 give 3, 7, 9, 3, which covers the line from 9 back to 3. Handles without a module are dropped;
// an empty path stays empty.
std::vector<CUG*> CMorvalentAppBase::feedbackPath(const std::vector<int32_t>& destinationHandles)
{
    std::vector<CUG*> path;
    MorvalentDoc* doc = Document();
    for (int32_t handle : destinationHandles)
    {
        if (CUG* module = moduleOf(doc, handle))
            path.push_back(module);
    }
    if (!path.empty())
        path.push_back(path.front());
    return path;
}

// Unlike feedbackPath, this keeps a null for each module that is gone, so its neighbours are not
// taken as connected.
std::vector<CUG*> CMorvalentAppBase::highlightedModuleList()
{
    std::vector<CUG*> modules;
    MorvalentDoc* doc = Document();
    for (int32_t handle : highlightedModules)
        modules.push_back(moduleOf(doc, handle));
    return modules;
}

void CMorvalentAppBase::locateLastHighlighted()
{
    const std::vector<CUG*> modules = highlightedModuleList();
    if (!modules.empty() && modules.back())
        modules.back()->Locate();
}

// The suffix is empty when no line could be highlighted, so the message never mentions red lines
// that are not there.
std::wstring CMorvalentAppBase::highlightLoop(const std::vector<int32_t>& destinationHandles, int bits)
{
    std::vector<CUG*> path = feedbackPath(destinationHandles);
    if (!ApplyHighlights(bits, &path))
        return {};
    locateLastHighlighted();
    return L" (highlighted in red)";
}

// Only the second, destination end of each line is collected. Bit 1 marks these loops, bit 2 those
// from reportFeedbackErrorUi.
void CMorvalentAppBase::reportFeedbackError(const FeedbackTrace& trace)
{
    trace.DebugDump();
    std::vector<int32_t> handles;
    for (const auto& line : trace.lines)
        handles.push_back(line.second.moduleHandle);
    showFeedbackMessage(trace.reason, highlightLoop(handles, 1));
}

void CMorvalentAppBase::reportFeedbackErrorUi(std::list<std::pair<MV2::feedbackPinUi&, MV2::feedbackPinUi&>>& loop)
{
    std::vector<int32_t> handles;
    for (const auto& pair : loop)
        handles.push_back(pair.second.moduleHandle);
    showFeedbackMessage(FeedbackTrace::loopWhileSorting, highlightLoop(handles, 2));
}

void CMorvalentAppBase::showFeedbackMessage(int32_t reason, const std::wstring& suffix)
{
    std::wstring text;
    if (reason == FeedbackTrace::polyphonicLoop)
        text = L"This patch contains a Polyphonic path between two MIDI-CVs (or similar)" + suffix + L".  Please remove.";
    else
        text = L"This patch contains a FEEDBACK path" + suffix +
               L".  Please remove, or consider using a 'Feedback' module.";
    text += L"\nSee 'Tutorials - Tricks and Traps' in the Help File <F1>.";
    ApplicationBase::MvMessageBox(text.c_str(), L"", 0);
}

// With a path, highlights it and remembers its modules; with null, applies the flags to the
// remembered ones again. Returns true if at least one line was highlighted.
bool CMorvalentAppBase::ApplyHighlights(int flags, std::vector<CUG*>* path)
{
    const std::vector<CUG*> walk = path ? *path : highlightedModuleList();
    bool highlighted = false;
    CUG* previous = nullptr;
    for (CUG* module : walk)
    {
        // A null entry breaks the chain: for A, null, B no line is tried.
        if (module && previous)
            highlighted |= previous->HighlightLineTo(module, flags);
        previous = module;
    }
    if (path)
    {
        // Handles are stored rather than pointers, so a module deleted later resolves to null
        // instead of dangling.
        for (CUG* module : *path)
            highlightedModules.push_back(module ? module->handle : UniqueSnowflake::NoHandle);
    }
    MorvalentDoc* doc = Document();
    // Must follow the walk, which may change highlightFlags. Modules that are gone or no longer
    // highlighted are forgotten here, so the list does not grow from run to run.
    std::erase_if(highlightedModules, [doc](int32_t handle) {
        CUG* module = moduleOf(doc, handle);
        return !module || module->highlightFlags == 0;
    });
    return highlighted;
}
