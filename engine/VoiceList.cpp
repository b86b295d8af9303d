#include "engine/VoiceList.h"

#include <algorithm>

VoiceList::~VoiceList()
{
    for (Voice* voice : *this)
        delete voice;
}

ug_base* VoiceList::AddUG(ug_base* module)
{
    return back()->AddUG(module);
}

void VoiceList::setVoiceCount(int32_t count)
{
    // Releasing the notes of voices beyond a lower count comes with note allocation.
    polyphony_ = std::clamp(count, 0, maxPolyphony);
}

void VoiceList::setVoiceReserveCount(int32_t count)
{
    reserve_ = std::clamp(count, 0, maxReserve);
}

void VoiceList::OpenAll(IMvAudioMaster* master, bool assignVoiceNumbers)
{
    for (Voice* voice : *this)
        voice->Open(master, assignVoiceNumbers);
}

void VoiceList::CloseAll()
{
    for (Voice* voice : *this)
        voice->Close();
}

void VoiceList::ExportUgs(std::vector<ug_base*>& list) const
{
    for (const Voice* voice : *this)
        voice->ExportUgs(list);
}

void VoiceList::SortAll3()
{
    for (Voice* voice : *this)
        voice->Sort3();
}

void VoiceList::ReRouteContainers()
{
    for (Voice* voice : *this)
        voice->ReRouteContainers();
}

void VoiceList::CloneVoices()
{
    // Voice cloning moves the polyphonic modules into voice 1 and clones them into
    // further voices; until it exists every module plays in voice 0.
}
