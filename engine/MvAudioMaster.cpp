/*
 * Drives the engine's outermost clock and cuts host callbacks of varying length into blocks of a
 * fixed size. Modules first register their pins, automators and I/O ends; setBufferSize picks the
 * block size, and Open then hands out the pin buffers and opens the container tree. Each DoProcess
 * call serves pending requests, runs the blocks and ends in PostProcess. Requests set their own
 * flag or pointer first and interruptPending_ last, and HandleInterrupt collects them at the start
 * of the next callback. Reports for the GUI go through the shell's queue and are dropped when it
 * lacks room.
 */
#include "engine/MvAudioMaster.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <tinyxml.h>

#include "engine/AudioCallbackScope.h"
#include "engine/CpuClock.h"
#include "engine/DawPreset.h"
#include "engine/DebugSnapshot.h"
#include "engine/DspPatchManager.h"
#include "engine/IPatchAutomator.h"
#include "engine/EngineMessages.h"
#include "engine/MessageIds.h"
#include "engine/PayloadPool.h"
#include "engine/EngineModules.h"
#include "engine/ISpecialIoModule.h"
#include "engine/SharedTables.h"
#include "engine/UPlug.h"
#include "engine/UgDebugInfo.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/my_VstTimeInfo.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"
#include "foundation/lock_free_fifo.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t masterHandle = -4;
constexpr int32_t watchdogMessage = id_to_long("wdog");
constexpr int32_t ignoreProgramChangeMessage = id_to_long("EIPC");
constexpr int32_t hoverScopeMessage = id_to_long("hvsc");

// Constant groups are keyed by the value's bits: +0 and -0 are one group, and so are all NaNs.
uint32_t constantKey(float value) noexcept
{
    // -0 compares equal to 0, so this store replaces its bits 0x80000000 with 0. Without it the
    // two zeros would land in separate groups.
    if (value == 0.0f)
        value = 0.0f;
    // NaNs can differ in sign and payload bits, so they are folded into one pattern before the
    // bits become the key.
    if (std::isnan(value))
        value = std::numeric_limits<float>::quiet_NaN();
    return std::bit_cast<uint32_t>(value);
}

/// Room for modules that join the run list after Open, so that joining does not allocate.
constexpr size_t runListReserve = 64;

// The UTF-8 of a wide text, one code point at a time, as WStringToUtf8 spells it (a lone surrogate is
// U+FFFD or dropped); f(bytes, count) takes each code point's bytes. Needs no memory of its own.
template <class F>
void forEachUtf8(const std::wstring& text, F&& f) noexcept
{
    // The pending base is at least 0x10000, so 0 is free to mean that no high surrogate is
    // waiting.
    int32_t pending = 0; // code point base set by a high surrogate, 0 when none
    for (const wchar_t wc : text)
    {
        auto c = static_cast<int32_t>(wc);
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            // The pair D83D DE00 gives (0x3D << 10) + 0x10000 = 0x1F400 here; the low half then
            // adds 0x200, which makes U+1F600.
            pending = ((c - 0xD800) << 10) + 0x10000;
            continue;
        }
        // The low ten bits of the pending base are zero, so the OR works as an addition.
        if (c >= 0xDC00 && c <= 0xDFFF)
            c = pending != 0 ? (pending | (c - 0xDC00)) : 0xFFFD;
        // Also forgets a high surrogate that was followed by an ordinary character, so that a
        // later low one cannot pair with it.
        pending = 0;
        char bytes[4];
        int count = 0;
        if (c >= 0 && c <= 0x7F)
        {
            bytes[count++] = static_cast<char>(c);
        }
        else if (c >= 0x80 && c <= 0x7FF)
        {
            bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c >= 0x800 && c <= 0xFFFF)
        {
            // The lead byte takes the top four bits and the two others six each: U+20AC becomes E2
            // 82 AC.
            bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            // Values outside the Unicode range end up here too; the unsigned shifts and the masks
            // keep 21 bits of them.
            const auto u = static_cast<uint32_t>(c);
            bytes[count++] = static_cast<char>(0xF0 | ((u >> 18) & 0x07));
            bytes[count++] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (u & 0x3F));
        }
        f(bytes, count);
    }
}

/// A number's display text as NiceDoubleToString gives it, into `out`; its length (0 for infinities and NaN).
int32_t niceNumber(double value, char* out, size_t size) noexcept
{
    // to_chars would spell these out as inf or nan.
    if (!std::isfinite(value))
        return 0;
    const double magnitude = std::fabs(value);
    int decimals = 0;
    // Larger numbers get fewer decimals: 0.5 gives 0.500, 5 gives 5.00, 50 gives 50.0 and 500
    // gives 500, while 0.0004 shows as 0.0. The range is chosen before rounding, so 9.999 becomes
    // 10.00.
    if (magnitude < 0.001)
        decimals = 1;
    else if (magnitude < 1.0)
        decimals = 3;
    else if (magnitude < 10.0)
        decimals = 2;
    else if (magnitude < 100.0)
        decimals = 1;
    const auto result = std::to_chars(out, out + size, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the length is the only mark of where the text ends. A
    // buffer that is too small gives 0.
    return result.ec == std::errc{} ? static_cast<int32_t>(result.ptr - out) : 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

MvAudioMaster::MvAudioMaster(float sampleRate, IMvShellDsp* shell, int32_t latencyConstraint)
    : shell_(shell), sampleRate_(sampleRate)
{
    linkEngineModules();
    cpu_clock::calibrate();
    audioMaster = this;
    const debug_snapshot::Configuration snapshot = debug_snapshot::readConfiguration();
    if (snapshot.present)
    {
        snapshotTime = snapshot.snapshotTime;
        if (shell_)
            shell_->SetCancellationMode();
    }
    // The master is a message target like the modules: GUI messages for this handle come back to
    // OnUiMsg through the same map.
    RegisterDspMsgHandle(this, masterHandle);
    switch (latencyConstraint)
    {
    // The limit counts samples: at 48000 Hz this case gives 2400 and LatencyFull gives 48000, one
    // second. Other settings leave no compensation.
    case LatencyConstrained: latencyCompensationMax_ = static_cast<int32_t>(sampleRate * 0.05f); break;
    case LatencyFull: latencyCompensationMax_ = static_cast<int32_t>(sampleRate); break;
    default: latencyCompensationMax_ = 0; break;
    }
}

MvAudioMaster::~MvAudioMaster()
{
    // Modules go first: their pins may still refer to the buffer registry of this master.
    rootContainer_.reset();
    // Both slots own what they hold: a preset no callback has taken yet, and one that was applied
    // and waits for the next setter to free it.
    delete pendingPreset_.exchange(nullptr);
    delete appliedPreset_.exchange(nullptr);
}

// Walks outwards one master at a time. The depth limit ends the walk even if the masters formed a
// circle; the result is then null, as it is when the chain ends without a master of this class.
MvAudioMaster* MvAudioMaster::outermostOf(IMvAudioMaster* master)
{
    // Inside an oversampler the master is the oversampler module, whose own master is further out.
    for (int depth = 0; master && depth < 64; ++depth)
    {
        if (auto* standard = dynamic_cast<MvAudioMaster*>(master))
            return standard;
        auto* module = dynamic_cast<ug_base*>(master);
        master = module ? module->AudioMaster() : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Handles

void MvAudioMaster::RegisterDspMsgHandle(dsp_msg_target* target, int newHandle)
{
    if (!target)
        return;
    handles_.emplace(newHandle, target);
    target->SetHandle(newHandle);
}

// Removes the map entry alone; the target itself is neither freed nor told.
void MvAudioMaster::UnRegisterDspMsgHandle(int oldHandle)
{
    handles_.erase(oldHandle);
}

// Temporary handles count downwards, one for each call, and are not reused.
void MvAudioMaster::AssignTemporaryHandle(dsp_msg_target* target)
{
    RegisterDspMsgHandle(target, nextTemporaryHandle_--);
}

// Null for an unknown handle. Callers rely on this to ignore messages and latencies for modules
// that no longer exist.
dsp_msg_target* MvAudioMaster::HandleToObject(int targetHandle)
{
    const auto it = handles_.find(targetHandle);
    return it == handles_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Pin buffers

void MvAudioMaster::RegisterPin(UPlug* pin)
{
    // A pin listed twice would take two slices in AssignPinBuffers, so repeats are dropped, as is
    // null.
    if (pin && std::find(registeredPins_.begin(), registeredPins_.end(), pin) == registeredPins_.end())
        registeredPins_.push_back(pin);
}

void MvAudioMaster::UnRegisterPin(UPlug* pin)
{
    registeredPins_.erase(std::remove(registeredPins_.begin(), registeredPins_.end(), pin), registeredPins_.end());
    // A constant pin goes too: the build deletes modules whose pins it has registered (a
    // feedback delay outside any loop).
    for (auto group = constantGroups_.begin(); group != constantGroups_.end();)
    {
        std::vector<UPlug*>& pins = group->second;
        pins.erase(std::remove(pins.begin(), pins.end(), pin), pins.end());
        // An emptied group goes as well, since each group costs a slice of the pin buffers whether
        // or not it has pins.
        group = pins.empty() ? constantGroups_.erase(group) : std::next(group);
    }
}

void MvAudioMaster::RegisterConstantPin(UPlug* pin, float value)
{
    if (!pin)
        return;
    auto& group = constantGroups_[constantKey(value)];
    if (std::find(group.begin(), group.end(), pin) == group.end())
        group.push_back(pin);
}

void MvAudioMaster::RegisterConstantPin(UPlug* pin, const char* volts)
{
    // Text that does not parse counts as 0. Ten volts are a sample value of 1.0, so "5" registers
    // the pin at 0.5.
    const double number = dsp_patch::parseDouble(volts).value_or(0.0);
    RegisterConstantPin(pin, static_cast<float>(number / 10.0));
}

// Searches the groups one by one and turns the key's bits back into the float. A pin in no group
// gives 0 too, so the result does not tell it from a pin held at 0.
float MvAudioMaster::getConstantPinVal(UPlug* pin)
{
    for (const auto& [key, pins] : constantGroups_)
        if (std::find(pins.begin(), pins.end(), pin) != pins.end())
            return std::bit_cast<float>(key);
    return 0.0f;
}

// Gives each constant group one shared buffer and each registered pin its own, all cut from one
// vector. The block size must be set first. The assign may move the storage, so pointers from an
// earlier call must not be used after it; that is why all pins get theirs anew here.
void MvAudioMaster::AssignPinBuffers()
{
    const size_t blockSize = static_cast<size_t>(std::max(blockSize_, 1));
    // Rounds up to whole groups of four floats: a block of 126 samples takes 128, and the two
    // spare ones stay 0.
    const size_t slice = (blockSize + 3) & ~size_t{3};
    pinBuffers_.assign((registeredPins_.size() + constantGroups_.size()) * slice, 0.0f);

    float* next = pinBuffers_.data();
    for (const auto& [key, pins] : constantGroups_)
    {
        // All pins of the group read this one buffer, so a module that wrote through one of them
        // would change the constant for the others.
        std::fill(next, next + blockSize, std::bit_cast<float>(key));
        for (UPlug* pin : pins)
            pin->AssignBuffer(next);
        next += slice;
    }

    // Buffers in the order in which the run list writes them.
    std::sort(registeredPins_.begin(), registeredPins_.end(), [](const UPlug* a, const UPlug* b) {
        const int32_t orderA = a->UG() ? a->UG()->sortOrder : -1;
        const int32_t orderB = b->UG() ? b->UG()->sortOrder : -1;
        if (orderA != orderB)
            return orderA < orderB;
        if (a->getPlugIndex() != b->getPlugIndex())
            return a->getPlugIndex() < b->getPlugIndex();
        // Makes the order total, so that two different pins never compare as equal. std::less is
        // needed because a plain < between unrelated pointers promises no consistent order.
        return std::less<const UPlug*>()(a, b);
    });
    for (UPlug* pin : registeredPins_)
    {
        pin->AssignBuffer(next);
        next += slice;
    }
}

// ---------------------------------------------------------------------------
// Modules announcing themselves

void MvAudioMaster::RegisterPatchAutomator(IPatchAutomator* automator)
{
    // UpdateTempo calls the automators in this order of registration. The shell is asked for the
    // tempo as soon as there is one to receive it.
    patchAutomators_.push_back(automator);
    if (shell_)
        shell_->NeedTempo();
}

int MvAudioMaster::RegisterIoModule(ISpecialIoModule* module)
{
    // The casts are independent, so one module can be both the output and the input. A later
    // module of the same kind takes the place of the earlier one.
    if (auto* out = dynamic_cast<ISpecialIoModuleAudioOut*>(module))
        audioOut_ = out;
    if (auto* in = dynamic_cast<ISpecialIoModuleAudioIn*>(module))
        audioIn_ = in;
    return shell_ ? shell_->RegisterIoModule(module) : 0;
}

// Records a module's latency and has the next callback decide whether a restart is due. An
// unchanged value returns before the flags are set, and so does 0 for a module without an entry,
// because no entry already means no latency.
void MvAudioMaster::SetModuleLatency(int moduleHandle, int latency)
{
    if (!shell_)
        return;
    auto& latencies = shell_->GetModuleLatencies();
    const auto it = latencies.find(moduleHandle);
    if (it != latencies.end())
    {
        if (it->second == latency)
            return;
        // Assigning to an existing entry allocates nothing, so the audio thread may take this path
        // too.
        it->second = latency;
    }
    else if (!audio_callback::inside())
    {
        if (latency == 0)
            return;
        latencies[moduleHandle] = latency;
    }
    else
    {
        // A module the shell keeps no latency for yet: held here, since the audio thread inserts into no map.
        auto held = std::find_if(newLatencies_.begin(), newLatencies_.begin() + newLatencyCount_,
                                 [&](const auto& entry) { return entry.first == moduleHandle; });
        if (held != newLatencies_.begin() + newLatencyCount_)
        {
            if (held->second == latency)
                return;
            held->second = latency;
        }
        else
        {
            if (latency == 0)
                return;
            if (newLatencyCount_ == newLatencies_.size())
                return; // more reporting modules than any design has: the next engine reports it again
            newLatencies_[newLatencyCount_++] = {moduleHandle, latency};
        }
    }
    // Set before interruptPending_, so that a callback that sees the interrupt also finds its
    // reason.
    latencyChanged_ = true;
    interruptPending_ = true;
}

// Merges the latencies held back by the audio thread into the caller's map, where they replace
// older values. It takes no lock and then resets the count, so it must not overlap with a callback
// that may still add an entry.
void MvAudioMaster::takeNewLatencies(std::unordered_map<int, int>& latencies)
{
    for (size_t i = 0; i < newLatencyCount_; ++i)
        latencies[newLatencies_[i].first] = newLatencies_[i].second;
    newLatencyCount_ = 0;
}

void MvAudioMaster::ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size,
                                         bool integer, bool create, SharedLookupScope scope)
{
    RequestSharedLookup(shell_, name, table, sampleRate, size, integer, create, scope);
}

void MvAudioMaster::ServiceGuiQue()
{
    if (shell_)
        shell_->ServiceDspRingBuffers();
}

// This is the outermost master, where no oversampling applies, so its time needs no conversion.
int64_t MvAudioMaster::CalculateOversampledTimestamp(ug_container* /*container*/, int64_t time)
{
    return time;
}

int MvAudioMaster::CallVstHost(int /*opcode*/, int /*index*/, int /*value*/, void* /*pointer*/, float /*option*/)
{
    return -1;
}

void MvAudioMaster::onFadeOutComplete()
{
    if (shell_)
        shell_->OnFadeOutComplete();
}

// ---------------------------------------------------------------------------
// Block size, open and close

int MvAudioMaster::CalcBlockSize(int buffer)
{
    constexpr int optimum = optimumBlockSize;
    // A buffer below the optimum runs as a single block. Zero and negative sizes become 1, because
    // the block size is used as a divisor later.
    if (buffer < optimum)
        return std::max(buffer, 1);

    // Dividing by j or less leaves a block of at least the optimum, and counting down finds the
    // smallest such block first. A count of 1 divides any buffer, so the loop always finds one.
    const int j = buffer / optimum;
    int candidate = buffer;
    for (int c = j; c >= 1; --c)
    {
        if (buffer % c == 0)
        {
            candidate = buffer / c;
            break;
        }
    }
    // Looks for a block below the optimum that lies closer to it than the candidate above. 2 *
    // optimum - candidate is the same distance on the other side, and 30 is the floor. With an
    // optimum of 100, a buffer of 441 first gives 147; the limit is 441 / 53 = 8, and 7 divides,
    // so the block becomes 63, which is 37 away instead of 47.
    const int limit = buffer / std::max(2 * optimum - candidate, 30);
    for (int c = j + 1; c < limit; ++c)
    {
        if (buffer % c == 0)
        {
            candidate = buffer / c;
            break;
        }
    }
    return candidate;
}

// Must run before Open, which sizes the pin buffers by the block size chosen here.
void MvAudioMaster::setBufferSize(int driverBufferSize)
{
    blockSize_ = CalcBlockSize(driverBufferSize);
    // Spaces the reports at about 25 a second, rounded to whole blocks: 48000 Hz with blocks of 96
    // gives 48000 / 2400 = 20 blocks. Very large blocks still give 1, so the report clock moves
    // on.
    blocksPerCpuReport = std::max(1, static_cast<int>(sampleRate_ / (blockSize_ * 25.0f) + 0.5f));
}

// Starts the engine from sample 0. The order matters: the run list is cleared of its old state,
// pins get their buffers, room is reserved, and only then do the modules open and join the list,
// which is sorted at the end.
void MvAudioMaster::Open()
{
    state_ = Opening;
    running_ = true;
    audioMaster = this;
    sampleClock = 0;
    masterSampleClock_ = blockStartClock_ = nextGlobalStartClock_ = 0;
    currentModule = nullptr;

    suspendRunList();

    AssignPinBuffers();
    // Every module joins the run list as it opens: make room for all of them and some to spare.
    {
        std::vector<ug_base*> modules;
        if (ug_container* root = rootContainer_.get())
            root->ExportUgs(modules);
        reserveRunList(modules.size() + 1 + runListReserve);
    }
    if (ug_container* root = rootContainer_.get())
    {
        root->audioMaster = this;
        root->Open();
    }
    SortAll(removedModules);
    // TriggerRestart acts only in this state, so a restart asked for during the steps above is
    // ignored.
    state_ = Running;
}

void MvAudioMaster::Close()
{
    if (ug_container* root = rootContainer_.get())
        root->Close();
    running_ = false;
}

// While modules run, the first clock is the end of the current sub-block and the second its start,
// because RunCallback moves nextGlobalStartClock_ ahead before it calls them.
void MvAudioMaster::InsertBlockDev(EventProcessor* module)
{
    insertIntoRunList(module, nextGlobalStartClock_, masterSampleClock_);
}

void MvAudioMaster::SuspendModule(EventProcessor* module)
{
    suspendInRunList(module);
}

void MvAudioMaster::Wake(EventProcessor* module)
{
    // A module that is awake is left alone, so callers may wake it as often as they like.
    if (module && module->sleeping)
        InsertBlockDev(module);
}

// ---------------------------------------------------------------------------
// The block loop

void MvAudioMaster::DoProcess_editor(int frames, const float* const* inputs, float* const* outputs, int inputCount,
                                     int outputCount) noexcept
{
    if (audioOut_)
        audioOut_->setIoBuffers(outputs, outputCount);
    if (audioIn_)
        audioIn_->setIoBuffers(inputs, inputCount);

    // The measured span covers the interrupt work and PostProcess as well as the modules.
    const int64_t started = cpu_clock::now();
    if (interruptPending_)
        HandleInterrupt();
    RunCallback(frames, &AudioMasterBase::processModules_editor);
    PostProcess(frames);
    UpdateCpu(cpu_clock::toNanoseconds(cpu_clock::now() - started));
}

// ---------------------------------------------------------------------------
// CPU and hover reports

void MvAudioMaster::UpdateCpu(int64_t nanoseconds) noexcept
{
    // Microseconds, saturated: nanoseconds in 16 bits would wrap within a normal callback.
    const int64_t microseconds = (nanoseconds + 500) / 1000;
    // Adding 500 beforehand rounds to the nearest microsecond: 1500 ns count as 2. A callback of
    // 70 ms is stored as 65535.
    cpuHistory_[cpuHistoryPosition_] = static_cast<uint16_t>(std::clamp<int64_t>(microseconds, 0, 65535));
    // Sixteen callbacks share one report; until the last slot is filled nothing is sent.
    if (cpuHistoryPosition_ != 15)
    {
        ++cpuHistoryPosition_;
        return;
    }
    // Goes back to the start before the queue is checked, so when the queue is full these sixteen
    // values are dropped and the next sixteen form a history of their own.
    cpuHistoryPosition_ = 0;
    vorn::hosting::IWriteableQue* queue = shell_ ? shell_->MessageQueToGui() : nullptr;
    // The header takes 12 bytes and sixteen 16-bit values take 32, together 44. Returning here
    // also puts off the hover value and the refusal report until the next full history.
    if (!queue || queue->freeSpace() <= 44)
        return;
    const int32_t header[3] = {masterHandle, engine_messages::cpuHistory, engine_messages::cpuHistoryLength};
    queue->pushString(sizeof header, header);
    queue->pushString(sizeof cpuHistory_, cpuHistory_);
    queue->Send();
    SendHoveredValue();
    ReportRefusedPayloads();
}

void MvAudioMaster::ReportRefusedPayloads() noexcept
{
    // The pool's count of refusals is compared with the one seen last time, so nothing happens
    // while it stands still.
    const int64_t refused = payload_pool::refused();
    if (refused == reportedRefusals_)
        return;
    // One report per engine: a stream of long sysex would otherwise fill the queue with boxes.
    if (!refusalReported_ && shell_)
        refusalReported_ = PostMessageBox(shell_->MessageQueToGui(),
                                          {L"MIDI message or text too long for the engine's buffers (over 64 KB, or too "
                                           L"many at once): dropped"},
                                          0);
    // Updated even if the message box could not be posted. Another attempt then waits for the next
    // refusal, as refusalReported_ is still false.
    reportedRefusals_ = refused;
}

void MvAudioMaster::UpdateUI() noexcept
{
    vorn::hosting::IWriteableQue* queue = shell_ ? shell_->MessageQueToGui() : nullptr;
    const int32_t record[3] = {masterHandle, engine_messages::refresh, 0};
    if (!queue || queue->freeSpace() < static_cast<int32_t>(sizeof record))
        return;
    queue->pushString(sizeof record, record);
    queue->Send();
}

void MvAudioMaster::SendHoveredValue() noexcept
{
    if (!hoveredPin_ || hoveredPin_->DataType == DT_AUDIO)
        return;
    const UPlug* source = hoveredPin_;
    // An input shows what feeds it, read from its first connection. Without a connection there is
    // no source and nothing is sent.
    if (hoveredPin_->Direction != DR_OUT)
        source = hoveredPin_->connections.empty() ? nullptr : hoveredPin_->connections.front();
    if (!source || !hoveredPin_->UG())
        return;
    vorn::hosting::IWriteableQue* queue = shell_ ? shell_->MessageQueToGui() : nullptr;
    if (!queue)
        return;
    // The record goes to the module of the hovered pin, even when the value is read from a pin of
    // another module.
    const int32_t addressee = hoveredPin_->UG()->Handle();

    if (hoveredPin_->DataType == DT_ENUM)
    {
        // Enums travel as a record of their own with the number itself, not as text; a missing
        // value is sent as 0.
        const int16_t* value = source->Value<int16_t>();
        const int32_t record[4] = {addressee, engine_messages::hoverEnum, engine_messages::hoverEnumLength,
                                   value ? *value : 0};
        if (queue->freeSpace() < static_cast<int32_t>(sizeof record))
            return;
        queue->pushString(sizeof record, record);
        queue->Send();
        return;
    }

    // Formatted without the heap: numbers into a buffer here, texts straight from the pin into the queue.
    char digits[320]; // the longest fixed form of a double with one decimal
    const char* bytes = digits;
    int32_t length = 0;
    const std::wstring* wide = nullptr;
    switch (hoveredPin_->DataType)
    {
    case DT_TEXT:
        // First of two passes: this one only counts the bytes, because the header with the length
        // must enter the queue before the text. The second pass has to produce exactly as many.
        if ((wide = source->Value<std::wstring>()))
            forEachUtf8(*wide, [&](const char*, int count) noexcept { length += count; });
        break;
    case DT_DOUBLE:
        if (const auto* value = source->Value<double>())
            length = niceNumber(*value, digits, sizeof digits);
        break;
    case DT_FLOAT:
        if (const auto* value = source->Value<float>())
            length = niceNumber(*value, digits, sizeof digits);
        break;
    case DT_BOOL:
        if (const auto* value = source->Value<bool>())
        {
            bytes = *value ? "true" : "false";
            length = *value ? 4 : 5;
        }
        break;
    case DT_INT:
        if (const auto* value = source->Value<int32_t>())
            length = static_cast<int32_t>(std::to_chars(digits, digits + sizeof digits, *value).ptr - digits);
        break;
    case DT_INT64:
        if (const auto* value = source->Value<int64_t>())
            length = static_cast<int32_t>(std::to_chars(digits, digits + sizeof digits, *value).ptr - digits);
        break;
    case DT_STRING_UTF8:
        if (const auto* value = source->Value<std::string>())
        {
            bytes = value->data();
            length = static_cast<int32_t>(value->size());
        }
        break;
    default:
        bytes = "??";
        length = 2;
        break;
    }
    // The payload is the length word plus the text, hence the 4: "true" gives a payload of 8 and a
    // text length of 4, 20 bytes in all with the header.
    const int32_t header[4] = {addressee, engine_messages::hoverValue, length + 4, length};
    // Checked for the whole record at once, so that no header is queued without its text.
    if (queue->freeSpace() < static_cast<int32_t>(sizeof header) + length)
        return;
    queue->pushString(sizeof header, header);
    if (wide)
        forEachUtf8(*wide, [&](const char* encoded, int count) noexcept { queue->pushString(count, encoded); });
    else
        queue->pushString(length, bytes);
    queue->Send();
}

// Ends the previous hover before it looks at the new one, so at most one master holds a scope. A
// negative pin index just stops hovering, and an unknown module or pin has the same effect.
void MvAudioMaster::StartHoverScope(const HoverScopeRequest& request) noexcept
{
    hoveredPin_ = nullptr;
    if (hoverScopeHolder_)
    {
        hoverScopeHolder_->hoverScope.reset();
        hoverScopeHolder_->hoverScopeSource = nullptr;
    }
    hoverScopeHolder_ = nullptr;
    if (request.pinIndex < 0)
        return;
    auto* module = dynamic_cast<ug_base*>(HandleToObject(request.moduleHandle));
    UPlug* pin = module ? module->GetPlug(request.pinIndex) : nullptr;
    if (!pin)
        return;
    hoveredPin_ = pin;
    // Pins that carry no audio need no scope: hoveredPin_ is enough for SendHoveredValue to report
    // them.
    if (pin->DataType != DT_AUDIO || !pin->GetSamplePtr())
        return;
    // The master that runs the module reads its buffer after each of its own sub-blocks: inside an
    // oversampler that is the oversampler, at its own rate, offsets and counts.
    auto* holder = dynamic_cast<AudioMasterBase*>(module->AudioMaster());
    if (!holder)
        return;
    hoverScopeHolder_ = holder;
    holder->hoverScopeSource = module;
    // The scope reads the pin's buffer directly, so it depends on the pointer AssignPinBuffers
    // gave that pin.
    holder->hoverScope.emplace(request.ownerHandle, static_cast<int>(module->AudioMaster()->SampleRate()),
                               pin->GetSamplePtr(), shell_ ? shell_->MessageQueToGui() : nullptr);
}

void MvAudioMaster::DoProcess_plugin(int frames, const float* const* inputs, float* const* outputs, int inputCount,
                                     int outputCount) noexcept
{
    if (audioOut_)
    {
        audioOut_->setIoBuffers(outputs, outputCount);
    }
    else if (outputs)
    {
        // Without an output module nothing would write these buffers, so they are silenced here.
        // The host may pass null for single channels.
        for (int i = 0; i < outputCount; ++i)
            if (outputs[i] && frames > 0)
                std::fill_n(outputs[i], frames, 0.0f);
    }
    if (audioIn_)
        audioIn_->setIoBuffers(inputs, inputCount);

    if (interruptPending_)
        HandleInterrupt();
    RunCallback(frames, &AudioMasterBase::processModules_plugin);
    PostProcess(frames);
}

// Splits the callback at block boundaries that lie on a fixed grid, whatever the host's buffer
// length. With blocks of 96, a callback of 256 frames runs 96, 96 and 64; the next one starts at
// offset 64 of the same block and first runs the missing 32. Modules thus never get a range that
// crosses the end of their buffers.
void MvAudioMaster::RunCallback(int frames, void (AudioMasterBase::*processModules)(int, int) noexcept) noexcept
{
    callbackStartClock_ = masterSampleClock_;
    int64_t boundary = blockStartClock_ + blockSize_;
    int remaining = frames;
    while (remaining > 0)
    {
        int64_t run = 0;
        int64_t nextBoundary = boundary;
        // The last block was completed exactly, perhaps by the previous callback, so a new one
        // begins here. The block start moves only now, when there are frames left to run in it.
        if (masterSampleClock_ == boundary)
        {
            blockStartClock_ = boundary;
            run = blockSize_;
            nextBoundary = boundary + blockSize_;
        }
        else
        {
            run = boundary - masterSampleClock_;
        }

        // The report clock moves by whole blocks, so it meets a block start again as long as the
        // block size stays the same.
        if (masterSampleClock_ == blockStartClock_ && masterSampleClock_ == nextCpuReportClock_)
        {
            // The plug-in form measures nothing, so it has nothing to report.
            if (processModules == &AudioMasterBase::processModules_editor)
                CpuFunc();
            nextCpuReportClock_ = masterSampleClock_ + static_cast<int64_t>(blockSize_) * blocksPerCpuReport;
        }

        const int n = static_cast<int>(std::min<int64_t>(run, remaining));
        if (n > 0)
        {
            // Set before the modules run, since a module that joins the run list meanwhile is
            // given this clock. The master clock itself moves on only after they are done.
            nextGlobalStartClock_ = masterSampleClock_ + n;
            (this->*processModules)(static_cast<int>(masterSampleClock_ - blockStartClock_), n);
            masterSampleClock_ += n;
            sampleClock = masterSampleClock_;
            currentModule = nullptr;
            remaining -= n;
        }
        boundary = nextBoundary;
    }
}

void MvAudioMaster::PostProcess(int frames) noexcept
{
    if (shell_)
        shell_->ServiceDspWaiters2(frames);
    // Counts frames rather than callbacks, so the signal comes about every half second whatever
    // the buffer size: 24000 frames at 48000 Hz.
    watchdogCountdown_ -= frames;
    if (watchdogCountdown_ >= 0)
        return;
    // Restarted before the queue is checked, so a signal that finds no room is dropped and the
    // next one is due half a second later.
    watchdogCountdown_ = static_cast<int32_t>(sampleRate_) / 2;
    vorn::hosting::IWriteableQue* queue = shell_ ? shell_->MessageQueToGui() : nullptr;
    if (!queue || queue->freeSpace() <= 8)
        return;
    const int32_t record[3] = {masterHandle, watchdogMessage, 0};
    queue->pushString(sizeof record, record);
    queue->Send();
}

void MvAudioMaster::HandleInterrupt() noexcept
{
    // Cleared before the requests are read. One that arrives during the work below sets it again
    // and is served in the next callback; clearing it at the end could lose that request.
    interruptPending_ = false;

    if (fadeRequest_.exchange(false))
    {
        // A restart or shutdown goes on once the fade is over. Without an output module there is
        // nothing to fade, so its end is reported at once.
        if (audioOut_)
            audioOut_->startFade(true);
        else
            onFadeOutComplete();
    }

    if (latencyChanged_.exchange(false) && shell_)
    {
        // Compares with the latency the module itself reports, so a value that changed and went
        // back causes no restart. Handles without a module are passed over.
        const auto changed = [this](int moduleHandle, int latency) {
            ug_base* module = dynamic_cast<ug_base*>(HandleToObject(moduleHandle));
            return module && module->getReportedSelfLatency() != latency;
        };
        bool restart = false;
        for (const auto& [moduleHandle, latency] : shell_->GetModuleLatencies())
            restart = restart || changed(moduleHandle, latency);
        // Entries still held in the array have not reached the shell's map, so both places are
        // searched.
        for (size_t i = 0; i < newLatencyCount_ && !restart; ++i)
            restart = changed(newLatencies_[i].first, newLatencies_[i].second);
        if (restart)
            shell_->DoAsyncRestart();
    }

    if (clearDelaysRequest_.exchange(false))
    {
        // At clock 0 nothing has run and the request is simply used up. The counter gives each
        // request a new number, so that the parameter sees a change.
        if (masterSampleClock_ != 0)
            SetHostControl(HC_CLEAR_TAILS, clearTailsCounter_++);
    }

    if (snapshotRequest_.exchange(false))
    {
        // A snapshot that cannot be made is lost; the audio goes on.
        try
        {
            // An exception must not leave this noexcept function, as that would end the program.
            CancellationFreeze3();
        }
        catch (...)
        {
        }
    }

    if (DawPreset* preset = pendingPreset_.exchange(nullptr))
    {
        if (rootParameterSet_ && shell_ && !shell_->isEditor())
            rootParameterSet_->setPreset(preset);
        // Freed by the next setter, off the audio thread. Only a setter racing this very
        // hand-over can leave an older one parked; that rare one goes here.
        delete appliedPreset_.exchange(preset);
    }
}

// Hands a preset to the audio thread without a lock. When it returns false, the unique_ptr frees
// the preset. Otherwise pendingPreset_ owns it until a callback applies it and parks it in
// appliedPreset_, and the next call here frees it.
bool MvAudioMaster::SetPresetUnsafe(std::unique_ptr<DawPreset> preset)
{
    if (!preset || !shell_ || shell_->isEditor())
        return false;
    delete appliedPreset_.exchange(nullptr);
    delete pendingPreset_.exchange(preset.release()); // a preset not yet taken is superseded
    interruptPending_ = true;
    return true;
}

void MvAudioMaster::TriggerRestart()
{
    int32_t expected = Running;
    // Only the first request while running gets through; repeats, and requests during a shutdown,
    // fail the exchange and start no second fade.
    if (state_.compare_exchange_strong(expected, RestartRequested))
    {
        fadeRequest_ = true;
        interruptPending_ = true;
    }
}

void MvAudioMaster::TriggerShutdown()
{
    if (state_.load() == Done)
        return;
    // Overrides a restart that is still waiting, since the state is written whatever it was,
    // except Done.
    state_ = ShutdownRequested;
    fadeRequest_ = true;
    interruptPending_ = true;
}

void MvAudioMaster::end_run()
{
    if (!shell_ || !shell_->isEditor())
        return;
    // With an output module the sound fades first and the shell hears about it later. Without one
    // there is no fade to wait for, so the shell is told directly.
    if (audioOut_)
    {
        TriggerShutdown();
        return;
    }
    state_ = ShutdownRequested;
    shell_->OnFadeOutComplete();
}

// Fills gaps in the caller's structure, then passes it to the automators: without a valid flag the
// time signature becomes 4/4 and the tempo 120. The flags themselves are not changed.
void MvAudioMaster::UpdateTempo(my_VstTimeInfo* timeInfo)
{
    if (!timeInfo)
        return;
    const bool signatureValid = (timeInfo->flags & my_VstTimeInfo::timeSignatureValid) != 0;
    if (!signatureValid)
    {
        timeInfo->timeSigNumerator = 4;
        timeInfo->timeSigDenominator = 4;
    }
    if ((timeInfo->flags & my_VstTimeInfo::tempoValid) == 0)
    {
        timeInfo->tempo = 120.0;
    }
    else if (!(timeInfo->tempo > 0.0))
    {
        std::fputs("ERROR: DAW Tempo Invalid\n", stderr);
    }
    if (signatureValid && (timeInfo->timeSigNumerator < 1 || timeInfo->timeSigDenominator < 1))
        std::fputs("ERROR: DAW time signature Invalid\n", stderr);
    if (!std::isfinite(timeInfo->ppqPos))
        timeInfo->ppqPos = 0.0;
    for (IPatchAutomator* automator : patchAutomators_)
        automator->UpdateTempo(timeInfo);
}

void MvAudioMaster::ClearDelaysUnsafe()
{
    clearDelaysRequest_ = true;
    interruptPending_ = true;
}

void MvAudioMaster::SetHostControl(int hostControl, int32_t value)
{
    // Containers without a patch manager or without this host control are skipped. Listeners are
    // told only when SetValueRaw2 returns true.
    for (ug_container* container : presetContainers_)
    {
        IDspPatchManager* manager = container->get_patch_manager();
        dsp_patch_parameter_base* parameter = manager ? manager->GetHostControl(hostControl, -1) : nullptr;
        if (parameter && parameter->SetValueRaw2(RawView(&value, sizeof value), 0, 0))
            parameter->OnValueChangedFromGUI(0, false);
    }
}

// ---------------------------------------------------------------------------
// GUI messages

bool MvAudioMaster::onQueMessageReady(int32_t recipient, int32_t id, vorn::hosting::my_input_stream& payload)
{
    // A message may arrive after its module is gone; the caller then gets false and the payload
    // stays unread.
    dsp_msg_target* target = HandleToObject(recipient);
    if (!target)
        return false;
    target->OnUiMsg(id, payload);
    return true;
}

void MvAudioMaster::OnUiMsg(int32_t msgId, vorn::hosting::my_input_stream& payload)
{
    if (msgId == ignoreProgramChangeMessage)
    {
        if (!rootParameterSet_)
            return;
        // The payload is passed on unread, since the stream can be consumed just once.
        rootParameterSet_->OnUiMsg(msgId, payload);
        if (shell_)
            shell_->EnableIgnoreProgramChange();
        return;
    }
    if (msgId == hoverScopeMessage)
    {
        int32_t values[3] = {-1, -1, -1};
        payload >> values[0] >> values[1] >> values[2];
        // A message that is too short leaves the current hover as it was.
        if (payload.failed())
            return;
        hoverRequest_ = {values[0], values[1], values[2]};
        StartHoverScope(hoverRequest_);
    }
}

void MvAudioMaster::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event && event->eventType == MvEventType::DelayedCall)
        CallDelayed(*event);
}

// ---------------------------------------------------------------------------
// Plug-in form accessors

int MvAudioMaster::getNumInputs()
{
    // The accessors from here on answer for an engine without an input or output module as well:
    // counts and latency are 0, MIDI is not wanted, and there is no MIDI buffer.
    return audioIn_ ? audioIn_->getAudioInputCount() : 0;
}

bool MvAudioMaster::wantsMidi()
{
    return audioIn_ && audioIn_->wantsMidi();
}

int MvAudioMaster::getNumOutputs()
{
    return audioOut_ ? audioOut_->getAudioOutputCount() : 0;
}

bool MvAudioMaster::sendsMidi()
{
    return audioOut_ && audioOut_->sendsMidi();
}

void* MvAudioMaster::getMidiOutputBuffer()
{
    return audioOut_ ? audioOut_->getMidiOutputBuffer() : nullptr;
}

int MvAudioMaster::getLatencySamples()
{
    return audioOut_ ? audioOut_->getOverallPluginLatencySamples() : 0;
}

void MvAudioMaster::setInputSilent(int input, bool silent) noexcept
{
    if (audioIn_)
        audioIn_->setInputSilent(input, silent);
}

uint64_t MvAudioMaster::getSilenceFlags(int output, int count) noexcept
{
    return audioOut_ ? audioOut_->getSilenceFlags(output, count) : 0;
}

void MvAudioMaster::setMpeMode(int32_t mode)
{
    if (audioIn_)
        audioIn_->setMpeMode(mode);
}

void MvAudioMaster::MidiIn(int delta, const uint8_t* bytes, int size) noexcept
{
    // Between callbacks the master clock is the time of the next callback's first frame, so MIDI
    // must be passed in before DoProcess runs: at clock 9600 a delta of 10 means 9610.
    if (audioIn_)
        audioIn_->sendMidi(masterSampleClock_ + delta, bytes, size);
}

// Turns an offset within the callback into the clock of the container that owns the root
// parameters, which differs from the master clock if that container is oversampled. Without
// parameters or a root container the master time is used as it is.
int64_t MvAudioMaster::rootParameterTime(int delta) noexcept
{
    const int64_t time = masterSampleClock_ + delta;
    ug_container* own = rootParameterSet_ ? rootParameterSet_->Container() : nullptr;
    return own && rootContainer() ? own->CalculateOversampledTimestamp(rootContainer(), time) : time;
}

void MvAudioMaster::setParameterNormalizedDsp(int delta, int32_t parameter, float value, int32_t automationFlags) noexcept
{
    if (rootParameterSet_)
        rootParameterSet_->setParameterNormalized(rootParameterTime(delta), parameter, value, automationFlags);
}

void MvAudioMaster::setParameterNormalizedDaw(int delta, int32_t parameter, float value, int32_t automationFlags) noexcept
{
    if (rootParameterSet_)
        rootParameterSet_->setParameterNormalizedDaw(rootParameterTime(delta), parameter, value, automationFlags);
}

std::wstring MvAudioMaster::GetMidiPath()
{
    return shell_ ? shell_->getDefaultPath(L"mid") : std::wstring{};
}

std::wstring MvAudioMaster::GetAudioPath()
{
    return shell_ ? shell_->getDefaultPath(L"wav") : std::wstring{};
}
