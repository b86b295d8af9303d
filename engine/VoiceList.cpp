/*
 * Builds a container's voices and shares them out among notes. A note-on marks its key held, joins
 * the waiting queue and is played by PlayWaitingNotes through AttemptNoteOn, allocateVoice and
 * DoNoteOn; a note that gets no voice stays queued for a later try, such as when a voice is
 * suspended. A note-off clears the key, then releases the voice or, in mono modes, may return to
 * another held key. These steps share the held keys, the ring of recent keys, the queue and the
 * glide figures, so their order matters. Voice 0 keeps the prototype modules, so voice searches
 * start at 1.
 */
#include "engine/VoiceList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"

namespace
{
// No key has this number, so a ring entry must be compared with it before being used to index
// keyHeld_.
constexpr uint8_t usedUp = 255; // a recent-keys entry already walked past
constexpr int32_t ringSize = 16;
// The low three bits of the mode choose a PolyphonyMode, bits 8 and 9 a NotePriority. When any of
// bits 11 to 13 is set, isMono and isLegato read the mono and retrigger bits instead of the low
// three.
constexpr int32_t modePolyphonyBits = 0x7;
constexpr int32_t modeExtendedBits = 0x3800; // bits 11-13
constexpr int32_t modeMonoBit = 0x1000;
constexpr int32_t modeRetriggerBit = 0x2000;
constexpr int32_t modeGlideAlwaysBit = 0x10000;
constexpr int32_t modeConstantTimeGlideBit = 0x40000;
constexpr float noLevel = -10.0f; // leaves the active level alone

// Decides what becomes of a key that already sounds when it is struck again: SoftSteal restarts
// its voice, HardSteal mutes it and uses another, Overlap releases it at level 0.5, and OverlapTwo
// lets two voices share the key. The mono modes play on voice 1.
enum PolyphonyMode : int32_t
{
    SoftSteal = 0,
    HardSteal = 1,
    Overlap = 2,
    OverlapTwo = 3,
    Mono = 4,
    MonoRetrigger = 5,
};

enum NotePriority : int32_t
{
    PriorityNone = 0,
    PriorityLowest = 1,
    PriorityHighest = 2,
    PriorityLast = 3,
};

int32_t notePriority(int32_t mode) noexcept
{
    return (mode >> 8) & 3;
}
} // namespace

// ---------------------------------------------------------------------------
// HostVoiceControl

void HostVoiceControl::ConnectPin(UPlug* pin)
{
    if (!pin)
        return;
    pin->flags |= PF::PER_VOICE_OUTPUT;
    pins_.push_back(pin);
}

// The time arrives on the clock of the list's container and is converted to that of the container
// holding the pin's module. A pin moved to the secondary gets it one block later: with blocks of
// 64, time 1000 becomes 1064.
int64_t HostVoiceControl::pinTime(UPlug* pin, ug_container* container, int64_t time) noexcept
{
    ug_base* module = pin->UG();
    if (ug_container* own = module->ParentContainer(); own && container)
        time = own->CalculateOversampledTimestamp(container, time);
    if ((pin->flags & PF::MOVED_TO_SECONDARY) && module->AudioMaster())
        time += module->AudioMaster()->BlockSize();
    return time;
}

void HostVoiceControl::sendValue(int64_t time, ug_container* container, int32_t voice, int32_t size,
                                 const void* data) noexcept
{
    for (UPlug* pin : pins_)
        pin->TransmitPolyphonic(pinTime(pin, container, time), voice, size, data);
}

void HostVoiceControl::sendMonoValue(int64_t time, ug_container* container, int32_t size, const void* data) noexcept
{
    for (UPlug* pin : pins_)
        pin->Transmit(pinTime(pin, container, time), size, data);
}

// ---------------------------------------------------------------------------
// Construction and building

VoiceList::VoiceList(ug_container* container) : owner_(container)
{
    velocity_.fill(0.5f);
    recentKeys_.fill(usedUp);
    waiting_.reserve(keyCount); // one record per key at most: the note path never grows it
}

VoiceList::~VoiceList()
{
    for (Voice* voice : *this)
        delete voice;
}

ug_base* VoiceList::AddUG(ug_base* module)
{
    return back()->AddUG(module);
}

// Voice 1 takes over the polyphonic modules of voice 0 and then serves as the pattern for the
// rest. With polyphony 6 and reserve 2 the loop runs seven times, giving voices 1 to 8 beside
// voice 0. Without a cloned note source nothing is built.
void VoiceList::CloneVoices()
{
    if (!clonedSource_ || empty())
        return;
    auto* first = new Voice(owner_, 1);
    push_back(first);
    first->MoveFrom(front());
    for (int32_t n = polyphony_ + reserve_; n > 1; --n)
    {
        // The size before the append is the new voice's index, so voiceNumber matches its place in
        // the list.
        auto* voice = new Voice(owner_, static_cast<int32_t>(size()));
        push_back(voice);
        voice->CloneFrom(first);
    }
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

// The note id and the active level have pin sets of their own, served by SetVoiceParameters. Other
// controls are connected only if they are direct-path ones; the rest are ignored.
void VoiceList::ConnectVoiceHostControl(int32_t hostControl, UPlug* pin)
{
    if (hostControl == HC_VOICE_VIRTUAL_VOICE_ID)
        voiceIdPins_.ConnectPin(pin);
    else if (hostControl == HC_VOICE_ACTIVE)
        activePins_.ConnectPin(pin);
    else if (hostControl >= 0 && hostControl < directPathIds &&
             isDirectPathHostControl(static_cast<HostControls>(hostControl)))
        directPathPins_[static_cast<size_t>(hostControl)].ConnectPin(pin);
}

// ---------------------------------------------------------------------------
// Settings

IMvAudioMaster* VoiceList::master() const noexcept
{
    return owner_ ? owner_->AudioMaster() : nullptr;
}

void VoiceList::setVoiceCount(int32_t count)
{
    count = std::clamp(count, 0, maxPolyphony);
    // Lowering the count on an open container releases all playing voices at level 0. The voices
    // themselves stay in the list; polyphony_ only limits how many may be busy.
    if (count < polyphony_ && owner_ && (owner_->flags & UgFlags::OPEN))
        if (IMvAudioMaster* m = master())
            NoteOff(m->NextGlobalStartClock(), -1);
    polyphony_ = count;
}

void VoiceList::setVoiceReserveCount(int32_t count)
{
    reserve_ = std::clamp(count, 0, maxReserve);
}

// The bytes are copied raw, so data need not be aligned but must hold as many bytes as the field.
// Nothing is sent to sounding voices here.
void VoiceList::OnVoiceControlChanged(int32_t hostControl, int32_t /*voice*/, const void* data) noexcept
{
    if (!data)
        return;
    if (hostControl == HC_VOICE_ALLOCATION_MODE)
        std::memcpy(&allocationMode_, data, sizeof allocationMode_);
    else if (hostControl == HC_PORTAMENTO)
        std::memcpy(&portamento_, data, sizeof portamento_);
}

// Has to come before the note-on it belongs to, because DoNoteOn reads the stored value.
void VoiceList::setVelocity(int32_t key, float velocity) noexcept
{
    if (isValidKey(key))
        velocity_[static_cast<size_t>(key)] = velocity;
}

// Modes 0x0004 and 0x0005 are mono by their low bits and 0x1000 by its mono bit; 0x2004 is not
// mono, because an extended bit is set and the mono bit is clear.
bool VoiceList::isMono(int32_t mode) noexcept
{
    if (mode & modeExtendedBits)
        return (mode & modeMonoBit) != 0;
    const int32_t polyphony = mode & modePolyphonyBits;
    return polyphony == Mono || polyphony == MonoRetrigger;
}

// Legato is mono without retrigger: 0x1000 and 0x0004 qualify, 0x3000 and 0x0005 do not.
bool VoiceList::isLegato(int32_t mode) noexcept
{
    if (mode & modeExtendedBits)
        return (mode & modeMonoBit) && !(mode & modeRetriggerBit);
    return (mode & modePolyphonyBits) == Mono;
}

// ---------------------------------------------------------------------------
// Sending

void VoiceList::sendDirectPathValue(int32_t hostControl, int64_t time, int32_t voice, int32_t size,
                                    const void* data) noexcept
{
    if (hostControl < 0 || hostControl >= directPathIds)
        return;
    HostVoiceControl& pins = directPathPins_[static_cast<size_t>(hostControl)];
    // The voice number is dropped for a control that is not polyphonic.
    if (HostControlisPolyphonic(static_cast<HostControls>(hostControl)))
        pins.sendValue(time, owner_, voice, size, data);
    else
        pins.sendMonoValue(time, owner_, size, data);
}

void VoiceList::sendFloat(int32_t hostControl, int64_t time, Voice* voice, float value) noexcept
{
    sendDirectPathValue(hostControl, time, voice->voiceNumber, sizeof value, &value);
}

// A level equal to the voice's own, or noLevel, sends nothing, and a negative note id leaves the
// id pins alone. The stored level also tells DoneCheck whether a pedal may keep the voice.
void VoiceList::SetVoiceParameters(int64_t time, Voice* voice, float level, int32_t noteId) noexcept
{
    if (level > noLevel && voice->activeLevel != level)
    {
        voice->activeLevel = level;
        activePins_.sendValue(time, owner_, voice->voiceNumber, sizeof level, &level);
    }
    if (noteId >= 0)
        voiceIdPins_.sendValue(time, owner_, voice->voiceNumber, sizeof noteId, &noteId);
}

// ---------------------------------------------------------------------------
// Finding voices

Voice* VoiceList::GetVoice(int32_t noteId) noexcept
{
    // The first held voice on the note wins at once. Failing that, an active voice beats a muted
    // or suspended one, and between equals the later release wins. The result is null when no
    // voice carries the id.
    Voice* best = nullptr;
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        if (voice->noteNum != noteId)
            continue;
        if (voice->isHeld())
            return voice;
        if (!best)
        {
            best = voice;
            continue;
        }
        const bool active = voice->state == Voice::Active;
        const bool bestActive = best->state == Voice::Active;
        if (active != bestActive)
        {
            if (active)
                best = voice;
        }
        else if (voice->NoteOffTime > 0 && voice->NoteOffTime > best->NoteOffTime)
        {
            best = voice;
        }
    }
    return best;
}

// Returns a voice for the note, or null when the note has to wait. Outside the mono modes it looks
// for a free voice, applies the mode's rule for a key already sounding, and steals when the
// polyphony limit is passed or no voice is free. The note id indexes onNote unchecked, so callers
// must pass a valid key. Without stealAllowed the choices are the same but no victim is muted.
Voice* VoiceList::allocateVoice(int64_t time, int32_t noteId, int32_t mode, bool stealAllowed) noexcept
{
    if (voiceCount() < 2)
        return nullptr; // only the prototype voice: nothing to hand out

    // Resets the peak and the silence mark, so figures from the voice's last note neither let
    // DoneCheck suspend it nor make it look quiet to the stealing score.
    auto handOut = [](Voice* voice) noexcept {
        if (voice)
        {
            voice->peakLevel = 1.0f;
            voice->silentSince = INT64_MAX;
        }
        return voice;
    };

    if (isMono(mode))
        return handOut((*this)[1]);

    // Trying the next voice in turn spreads notes over the voices; if that one is taken, the
    // lowest-numbered free one is used.
    if (++roundRobin_ >= voiceCount())
        roundRobin_ = 1;
    Voice* candidate = (*this)[static_cast<size_t>(roundRobin_)];
    if (!candidate->isAvailable())
    {
        candidate = nullptr;
        for (int32_t i = 1; i < voiceCount() && !candidate; ++i)
            if ((*this)[static_cast<size_t>(i)]->isAvailable())
                candidate = (*this)[static_cast<size_t>(i)];
    }

    const int32_t polyphonyMode = mode & modePolyphonyBits;
    Voice* sameNote = nullptr;
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        if (voice->noteNum != noteId || voice->state != Voice::Active)
            continue;
        switch (polyphonyMode)
        {
        case SoftSteal: candidate = voice; break; // the note restarts where it plays
        case HardSteal: sameNote = voice; break;
        case Overlap:
            if (voice->isHeld())
                voice->NoteOff(time);
            SetVoiceParameters(time, voice, 0.5f, -1);
            break;
        default: break;
        }
    }

    // Busy voices, and per note id the voices on it.
    std::array<int32_t, keyCount> onNote{};
    int32_t busy = 0;
    // The candidate is counted as if the new note already played on it, so the comparison with
    // polyphony_ covers that note too. The loop then passes it over to avoid counting it twice.
    if (candidate)
    {
        ++busy;
        ++onNote[static_cast<size_t>(noteId)];
    }
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        if (voice == candidate || voice->state != Voice::Active || voice->isIdle())
            continue;
        ++busy;
        if (isValidKey(voice->noteNum))
            ++onNote[static_cast<size_t>(voice->noteNum)];
    }

    IMvAudioMaster* m = master();
    const float sampleRate = m ? m->SampleRate() : 44100.0f;
    const double secondsPerSample = 1.0 / sampleRate;

    // Three on the key, the new note included, is one too many. Only voices started more than 0.2
    // seconds ago qualify, 9600 samples at 48000 Hz, so notes struck in quick succession are left
    // alone.
    if (polyphonyMode == OverlapTwo && onNote[static_cast<size_t>(noteId)] >= 3)
    {
        const int64_t oldBefore = time - static_cast<int64_t>(0.2 * sampleRate);
        Voice* quietest = nullptr;
        for (int32_t i = 1; i < voiceCount(); ++i)
        {
            Voice* voice = (*this)[static_cast<size_t>(i)];
            if (voice->noteNum == noteId && voice->state == Voice::Active && voice->activeLevel == 1.0f &&
                voice->NoteOnTime < oldBefore && voice->peakLevel < 100.0f &&
                (!quietest || voice->peakLevel < quietest->peakLevel))
                quietest = voice;
        }
        // Superseded as in overlap mode, so that no more than two voices hold the key.
        if (quietest)
        {
            if (quietest->isHeld())
                quietest->NoteOff(time);
            SetVoiceParameters(time, quietest, 0.5f, -1);
        }
    }

    // One voice on the key replaces another, so the polyphony limit is not consulted. With no free
    // voice the stolen one is sent -1.0 instead of 0.0, and the null result makes the note wait.
    if (sameNote)
    {
        if (stealAllowed)
            stealVoice(time, sameNote, candidate ? 0.0f : -1.0f);
        return handOut(candidate);
    }

    // With polyphony 6, five sounding notes and the candidate make 6 and pass. A sixth sounding
    // note makes 7, so a victim is sought while the new note starts on the spare voice.
    if (busy <= polyphony_ && candidate)
        return handOut(candidate);

    Voice* bestReleased = nullptr;
    Voice* bestHeld = nullptr;
    double releasedScore = -100.0;
    double heldScore = -100.0;
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        if (voice == candidate || voice->state != Voice::Active || voice->isIdle())
            continue;
        const double age = static_cast<double>(time - voice->NoteOnTime) * secondsPerSample;
        const double level = std::min(voice->peakLevel, 1.0f);
        const int32_t sharing = isValidKey(voice->noteNum) ? onNote[static_cast<size_t>(voice->noteNum)] : 1;
        const double duplicates = (sharing - 1) * 0.1;
        // Quiet, old and duplicated notes score high, and the first 0.2 seconds count against
        // stealing. A voice alone on its key, at peak 0.25 and 2 seconds old, scores 0.75 + 0.2 =
        // 0.95; one at peak 1.0 after 0.1 seconds scores -0.25 + 0.01 = -0.24. Age adds at most
        // 0.5, duplicates at most 1.0.
        const double score = (1.0 - level) - 0.5 * std::max(0.0, 1.0 - 5.0 * age) + std::min(0.1 * age, 0.5) +
                             std::min(duplicates, 1.0);
        // Released and held voices are ranked apart, because a released one is taken first
        // whatever the scores. A held voice that started at this very time is exempt, so held
        // notes of one chord do not steal from each other.
        if (!voice->isHeld())
        {
            if (score > releasedScore)
            {
                releasedScore = score;
                bestReleased = voice;
            }
        }
        else if (voice->NoteOnTime < time && score > heldScore)
        {
            heldScore = score;
            bestHeld = voice;
        }
    }
    Voice* victim = bestReleased ? bestReleased : bestHeld;
    if (!victim)
        return nullptr;

    if (candidate)
    {
        if (stealAllowed)
            stealVoice(time, victim, 0.0f);
        return handOut(candidate);
    }
    // With no free voice OverlapTwo plays the note on the victim directly. The other modes can
    // only mute it and return null, so the note stays queued.
    if (polyphonyMode == OverlapTwo)
        return handOut(victim);
    if (stealAllowed)
        stealVoice(time, victim, -1.0f);
    return nullptr;
}

// Leaves the voice muted: neither available nor counted as busy until it is suspended or
// restarted. A note stolen at its own start time, say 1000, is stamped 1001.
void VoiceList::stealVoice(int64_t time, Voice* voice, float level) noexcept
{
    if (voice->NoteOnTime == time)
        ++time; // the stolen note's own events come first
    voice->NoteMute(time);
    DoNoteOff(time, voice, level);
}

// ---------------------------------------------------------------------------
// Notes

void VoiceList::setKeyDown(int32_t key, bool down) noexcept
{
    uint8_t& held = keyHeld_[static_cast<size_t>(key)];
    // A repeated press or release of a key changes nothing, which keeps heldKeys_ equal to the
    // number of keys down.
    if (down == (held != 0))
        return;
    held = down ? 1 : 0;
    heldKeys_ += down ? 1 : -1;
}

// The flag spares the search and keeps a key to one queue entry. A key released while still
// waiting is dropped and does not sound.
void VoiceList::removeWaiting(int32_t key) noexcept
{
    if (!noteWaiting_[static_cast<size_t>(key)])
        return;
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [key](const WaitingNote& note) { return note.noteId == key; });
    if (it != waiting_.end())
        waiting_.erase(it);
    noteWaiting_[static_cast<size_t>(key)] = 0;
}

void VoiceList::VoiceAllocationNoteOn(int64_t time, int32_t noteId, int32_t voiceIndex) noexcept
{
    if (!isValidKey(noteId) || voiceIndex >= voiceCount())
        return;
    // Recorded before the priority test, so a note that another held key keeps silent can still be
    // returned to when that key is released.
    setKeyDown(noteId, true);
    recentPosition_ = (recentPosition_ + 1) % ringSize;
    recentKeys_[static_cast<size_t>(recentPosition_)] = static_cast<uint8_t>(noteId);

    const int32_t m = mode();
    if (isMono(m))
    {
        // Under PriorityLowest a held 60 silences a new 64; under PriorityHighest a held 64
        // silences a new 60.
        const int32_t priority = notePriority(m);
        if (priority == PriorityLowest)
        {
            for (int32_t key = 0; key < noteId; ++key)
                if (keyHeld_[static_cast<size_t>(key)])
                    return;
        }
        else if (priority == PriorityHighest && noteId <= 126)
        {
            for (int32_t key = noteId + 1; key < keyCount; ++key)
                if (keyHeld_[static_cast<size_t>(key)])
                    return;
        }
    }

    if (!noteWaiting_[static_cast<size_t>(noteId)])
    {
        waiting_.push_back({noteId, voiceIndex < 0 ? -1 : voiceIndex, time, true});
        noteWaiting_[static_cast<size_t>(noteId)] = 1;
    }
    PlayWaitingNotes(time);
}

// Plays the queue oldest first and stops at the first note that gets no voice, so later notes do
// not overtake it.
void VoiceList::PlayWaitingNotes(int64_t time) noexcept
{
    if (waiting_.empty())
        return;
    // Muted voices count as free here. Once a waiting note has had a voice stolen for it, the next
    // attempt therefore finds a count above 0 and does not steal a second one.
    int32_t freeCount = 0;
    for (int32_t i = 1; i < voiceCount(); ++i)
        if ((*this)[static_cast<size_t>(i)]->state != Voice::Active)
            ++freeCount;

    while (!waiting_.empty())
    {
        WaitingNote& first = waiting_.front();
        const bool steal = freeCount <= 0 || first.stealAllowed;
        if (!AttemptNoteOn(time, first.noteId, first.voiceIndex, steal))
        {
            // Later attempts steal only when no voice is free.
            waiting_.front().stealAllowed = false;
            return;
        }
        noteWaiting_[static_cast<size_t>(waiting_.front().noteId)] = 0;
        waiting_.erase(waiting_.begin());
        --freeCount;
    }
}

bool VoiceList::AttemptNoteOn(int64_t time, int32_t noteId, int32_t voiceIndex, bool stealAllowed) noexcept
{
    const int32_t m = mode();
    // Worked out before lastNote_ is overwritten below. A legato mode retriggers only when
    // lastNote_ is -1; the other modes retrigger each note.
    const bool retrigger = !isLegato(m) || lastNote_ == -1;
    Voice* voice = nullptr;
    if (voiceIndex < 0)
        voice = allocateVoice(time, noteId, m, stealAllowed);
    else if (voiceIndex < voiceCount())
        voice = (*this)[static_cast<size_t>(voiceIndex)];
    if (!voice)
        return false;
    lastNote_ = noteId;
    // The note's own key is already in heldKeys_, so a count above 1 means another key is down as
    // well.
    DoNoteOn(time, voice, noteId, retrigger, heldKeys_ > 1);
    return true;
}

void VoiceList::DoNoteOn(int64_t time, Voice* voice, int32_t noteId, bool retrigger, bool keysOverlap) noexcept
{
    // Read before activate changes state and noteNum. A voice already on a note keeps its level,
    // so none is sent; otherwise the level is 1.0.
    const bool reused = voice->state == Voice::Active && !voice->isIdle();
    const float level = reused ? voice->activeLevel : 1.0f;
    voice->activate(time, noteId);
    SetVoiceParameters(time, voice, level, noteId);

    // Pitch counts octaves, with 16384 tuning steps to a semitone: 69 semitones give 69 / 12 -
    // 0.75 = 5.0.
    const float pitch =
        static_cast<float>(keyTuning(noteId)) / 16384.0f / 12.0f - 0.75f;

    const int32_t m = mode();
    if (((m & modeGlideAlwaysBit) || keysOverlap) && glidePitch_ >= -999.0f && portamento_ > 0.0f)
    {
        IMvAudioMaster* am = master();
        const double sampleRate = am ? am->SampleRate() : 44100.0;
        // Glide time grows exponentially with portamento: 5 gives 0.1 seconds, 4410 samples at
        // 44100 Hz, and 10 gives 10 seconds. One sample or less is treated as a jump.
        const double length = std::pow(10.0, 0.4 * portamento_ - 3.0) * sampleRate;
        if (length > 1.0)
        {
            // Brings the earlier glide up to this moment, so an interrupting note starts from the
            // pitch reached. This needs the old start time and target, which is why both are
            // overwritten only further down. The clamp stops a finished glide at its target.
            glidePitch_ += static_cast<float>(time - glideStartTime_) * glideRate_;
            if (glideRate_ > 0.0f)
                glidePitch_ = std::min(glidePitch_, glideTarget_);
            else if (glideRate_ < 0.0f)
                glidePitch_ = std::max(glidePitch_, glideTarget_);
            // At constant time the rate covers the whole distance in the glide length. Otherwise
            // it is one octave per length, so at 4410 samples a two-octave glide takes 8820.
            if (m & modeConstantTimeGlideBit)
                glideRate_ = static_cast<float>((pitch - glidePitch_) / length);
            else
                glideRate_ = static_cast<float>((pitch > glidePitch_ ? 1.0 : -1.0) / length);
        }
        else
        {
            glideRate_ = 0.0f;
            glidePitch_ = pitch;
        }
    }
    else
    {
        glidePitch_ = pitch;
        glideRate_ = 0.0f;
    }

    glideTarget_ = pitch;
    glideStartTime_ = time;
    sendFloat(HC_VOICE_GLIDE_START_PITCH, time, voice, glidePitch_);
    sendFloat(HC_VOICE_PITCH, time, voice, pitch);
    if (retrigger)
    {
        // Counting up gives each retrigger a value different from the last one sent.
        triggerCount_ += 1.0f;
        sendFloat(HC_VOICE_TRIGGER, time, voice, triggerCount_);
    }
    sendFloat(HC_VOICE_VELOCITY_KEY_ON, time, voice, 10.0f * velocity_[static_cast<size_t>(noteId & 127)]);
    sendFloat(HC_VOICE_GATE, time, voice, 1.0f);
}

void VoiceList::DoNoteOff(int64_t time, Voice* voice, float level) noexcept
{
    SetVoiceParameters(time, voice, level, -1);
    voice->NoteOff(time);
}

void VoiceList::NoteOff(int64_t time, int32_t noteId) noexcept
{
    // Only the low 16 bits are tested, so 0xFFFF means all voices just as -1 does.
    if (static_cast<int16_t>(noteId) < 0)
    {
        for (int32_t i = 1; i < voiceCount(); ++i)
            DoNoteOff(time, (*this)[static_cast<size_t>(i)], 0.0f);
        return;
    }
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        // A voice already released or muted is passed over, so its first release time stands.
        if (voice->noteNum == noteId && voice->state == Voice::Active && voice->isHeld())
            DoNoteOff(time, voice, noLevel);
    }
}

void VoiceList::killVoice(int64_t time, int32_t noteId) noexcept
{
    if (!isValidKey(noteId))
        return;
    for (int32_t i = 1; i < voiceCount(); ++i)
    {
        Voice* voice = (*this)[static_cast<size_t>(i)];
        if (voice->noteNum != noteId || voice->state != Voice::Active)
            continue;
        // Muting comes first so that in the polyphonic modes the NoteOff reached through
        // VoiceAllocationNoteOff passes this voice over. That call also clears the key and its
        // queue entry.
        voice->NoteMute(time);
        SetVoiceParameters(time, voice, 0.0f, -1);
        VoiceAllocationNoteOff(time, voice->noteNum);
        voice->deactivate(time);
    }
}

void VoiceList::VoiceAllocationNoteOff(int64_t time, int32_t noteId) noexcept
{
    if (!isValidKey(noteId))
        return;
    // The key must be cleared before the mono branch, or the searches for another held key would
    // find this one.
    removeWaiting(noteId);
    setKeyDown(noteId, false);
    if (noteId == lastNote_)
        lastNote_ = -1;

    const int32_t m = mode();
    if (!isMono(m))
    {
        NoteOff(time, noteId);
        return;
    }

    // When the released key is not the newest in the ring, no walk back is needed and priority
    // alone decides.
    if (recentPosition_ < 0 || recentKeys_[static_cast<size_t>(recentPosition_)] != noteId)
    {
        releaseByPriority(time, noteId);
        return;
    }

    // Walk back through the recent keys to the newest one still held.
    int32_t position = recentPosition_;
    for (int32_t step = 0; step < ringSize; ++step)
    {
        const uint8_t key = recentKeys_[static_cast<size_t>(position)];
        if (key == usedUp)
            break;
        if (keyHeld_[key])
        {
            // Stops one slot short because playAfterRelease advances and writes the key again.
            // With 60 held in slot 3, releasing 64 from slot 4 sets the position to 2, and under
            // PriorityLast 60 lands in slot 3 once more.
            recentPosition_ = (position + ringSize - 1) % ringSize;
            const int32_t priority = notePriority(m);
            if (priority == PriorityLast)
                playAfterRelease(time, key);
            else if (priority == PriorityNone)
                NoteOff(time, noteId);
            else
                releaseByPriority(time, noteId);
            return;
        }
        // A key no longer held is struck out, so a later walk ends here instead of reading older
        // entries.
        recentKeys_[static_cast<size_t>(position)] = usedUp;
        position = (position + ringSize - 1) % ringSize;
    }
    recentPosition_ = position;
    releaseByPriority(time, noteId);
}

// Works out whether another held key should take over. Under PriorityLowest, releasing 60 with 64
// held finds 64 above it and plays it; releasing 64 with 60 held finds only a key below, so
// nothing new is played. PriorityHighest mirrors this, and the other priorities go straight to
// NoteOff.
void VoiceList::releaseByPriority(int64_t time, int32_t releasedKey) noexcept
{
    const int32_t priority = notePriority(mode());
    if (priority == PriorityLowest)
    {
        for (int32_t key = 0; key < keyCount; ++key)
        {
            if (!keyHeld_[static_cast<size_t>(key)])
                continue;
            if (key > releasedKey)
            {
                playAfterRelease(time, key);
                return;
            }
            break;
        }
    }
    else if (priority == PriorityHighest)
    {
        for (int32_t key = keyCount - 1; key >= 0; --key)
        {
            if (!keyHeld_[static_cast<size_t>(key)])
                continue;
            if (key < releasedKey)
            {
                playAfterRelease(time, key);
                return;
            }
            break;
        }
    }
    NoteOff(time, releasedKey);
}

void VoiceList::playAfterRelease(int64_t time, int32_t key) noexcept
{
    recentPosition_ = (recentPosition_ + 1) % ringSize;
    recentKeys_[static_cast<size_t>(recentPosition_)] = static_cast<uint8_t>(key);
    lastNote_ = key;
    const int32_t m = mode();
    Voice* voice = allocateVoice(time, key, m, true);
    if (!voice)
        return;
    voice->activeLevel = 1.0f;
    const bool retrigger = (m & modeRetriggerBit) || (m & modePolyphonyBits) == MonoRetrigger;
    // Overlap is passed as true, so portamento can glide to this key even if it is the only one
    // left down.
    DoNoteOn(time, voice, key, retrigger, true);
}

// ---------------------------------------------------------------------------
// Pedals

void VoiceList::OnHoldPedalChange(int64_t time, float value) noexcept
{
    // Listeners get the pedal's position, 0.5 as 5.0, while the list keeps only up or down. No
    // voice is visited, because DoneCheck asks the container about the pedal each time.
    const float sent = 10.0f * value;
    directPathPins_[HC_HOLD_PEDAL].sendMonoValue(time, owner_, sizeof sent, &sent);
    holdPedal_ = value >= 0.5f;
}

void VoiceList::OnSostenutoPedalChange(bool down, int64_t time) noexcept
{
    if (down == sostenutoPedal_)
        return;
    sostenutoPedal_ = down;
    for (Voice* voice : *this)
    {
        // Only notes held at level 1.0 as the pedal goes down are caught; notes struck later are
        // not, since a repeated pedal-down returns early.
        if (down && voice->isHeld() && voice->activeLevel == 1.0f)
        {
            voice->sostenutoHeld = true;
            sendFloat(HC_SOSTENUTO_PEDAL, time, voice, 10.0f);
        }
        else if (!down && voice->sostenutoHeld)
        {
            voice->sostenutoHeld = false;
            sendFloat(HC_SOSTENUTO_PEDAL, time, voice, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Voice events

void VoiceList::suspendVoice(int64_t time, int32_t voice) noexcept
{
    // Voice 0 holds the prototype modules and is never suspended.
    if (voice < 1 || voice >= voiceCount())
        return;
    Voice* v = (*this)[static_cast<size_t>(voice)];
    // A voice that has been given a new note in the meantime is held again and must go on playing.
    if (v->isHeld())
        return;
    v->Suspend2(time);
    OnVoiceSuspended(time);
}

void VoiceList::OnVoiceSuspended(int64_t time) noexcept
{
    if (waiting_.empty())
        return;
    // Building a fan-out here would build a module on the audio thread; without one no
    // voice control has a listener, so the notes are tried at once instead.
    ug_base* fanout = owner_ ? owner_->voiceHostControlFanout() : nullptr;
    IMvAudioMaster* m = master();
    if (!fanout || !m)
    {
        PlayWaitingNotes(time);
        return;
    }
    // With a fan-out the retry is left to an event at the master's next start clock instead of
    // running here.
    fanout->AddEvent(MorvalentEvent::Allocate(m->NextGlobalStartClock(), MvEventType::VoiceSuspended));
}
