/*
 * Routes audio from one pin to many or from many to one, according to an integer choice. In both
 * classes onSetPin records pin states, updates the selection and installs the process function
 * that fits: a copy while the routed signal runs, or a variant that counts down
 * static_output_count and then sleeps. The one-to-many class also keeps a debt of zeros for each
 * output, since the buffer of a deselected output still holds the old signal. Open sizes the
 * per-pin vectors that the event handlers index.
 */
#include "modules/ug_switch.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerAll()
{
    ModuleFactory_RegisterModule(L"Switch (1->Many)", 438, 239, nullptr, &ug_switch::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Switch (Many->1)", 439, 239, nullptr, &ug_switch2::CreateObject, 0x100);
    return true;
}

const bool registered = registerAll();

constexpr const wchar_t* choiceHint =
    L"Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

int32_t pinCountLess(const ug_base& module, int fixed) noexcept
{
    // Counts the pins after the `fixed` leading ones. A module with fewer pins gives 0 rather than
    // a negative count, which would turn into a huge vector size.
    return std::max(0, static_cast<int32_t>(module.plugs.size()) - fixed);
}

int32_t blockSizeOf(const ug_base& module) noexcept
{
    IMvAudioMaster* master = module.AudioMaster();
    return master ? master->BlockSize() : 0;
}
} // namespace

void mv_static_library_init_ug_switch()
{
    (void)registered;
}

int32_t SwitchPosition(int16_t choice, int32_t count) noexcept
{
    if (count <= 0)
        return -1;
    // With four pins, choice -2 gives 0 and choice 9 gives 3. The -1 returned for no pins must not
    // be used as an index.
    return std::clamp<int32_t>(choice, 0, count - 1);
}

// ---------------------------------------------------------------------------
// Switch (1->Many)

ug_switch::ug_switch()
{
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
}

ug_base* ug_switch::CreateObject()
{
    return new ug_switch;
}

ug_base* ug_switch::Create()
{
    return new ug_switch;
}

void ug_switch::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, choiceHint);
    ListPin(pins, nullptr, L"Input", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &inputBuffer_);
    ListPin(pins, nullptr, L"Spare Output", DR_OUT, DT_AUDIO, L"", L"", 0x4c);
}

void ug_switch::Open()
{
    ug_base::Open();
    outputCount_ = pinCountLess(*this, PN_FIRST_OUTPUT);
    // Each output owes a block of zeros from the start, so that even one that is never selected
    // gets cleared. Without a master the debt is 0.
    clearCountdowns_.assign(static_cast<size_t>(outputCount_), blockSizeOf(*this));
}

void ug_switch::OnNewSetting() noexcept
{
    if (outputCount_ == 0)
        return;
    // The output being left owes a full block of zeros from now on, and this has to be noted while
    // currentIndex_ still names it. If the same output is picked again, onSetPin cancels the debt
    // by writing -1.
    if (currentOut_)
    {
        clearCountdowns_[static_cast<size_t>(currentIndex_ - PN_FIRST_OUTPUT)] = blockSizeOf(*this);
        currentOut_->TransmitState(sampleClock, ST_ONE_OFF);
    }
    currentIndex_ = SwitchPosition(choice, outputCount_) + PN_FIRST_OUTPUT;
    currentOut_ = plugs[static_cast<size_t>(currentIndex_)];
    currentBuffer_ = currentOut_->GetSamplePtr();
    // The newly selected output takes on a new value even if the input is not changing, so a
    // static input is announced as a one-off change.
    currentOut_->TransmitState(sampleClock, inputState_ == ST_STATIC ? ST_ONE_OFF : inputState_);
    ResetStaticOutput();
}

void ug_switch::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    // The first pin event, whichever pin it is for, makes the first selection, so currentOut_ is
    // set from here on unless there are no outputs.
    if (!currentOut_)
    {
        for (int32_t j = 0; j < outputCount_; ++j)
        {
            if (j != choice)
                plugs[static_cast<size_t>(j + PN_FIRST_OUTPUT)]->TransmitState(time, ST_ONE_OFF);
        }
        OnNewSetting();
    }
    else if (index == PN_CHOICE)
    {
        OnNewSetting();
    }

    if (index == PN_INPUT)
    {
        inputState_ = state;
        if (currentOut_)
            currentOut_->TransmitState(time, state);
    }

    if (outputCount_ == 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        return;
    }
    const size_t current = static_cast<size_t>(currentIndex_ - PN_FIRST_OUTPUT);
    if (inputState_ == ST_RUN)
    {
        // The selected output is filled by the copy, so zeros it still owed are dropped; left in,
        // they would count as owed in the test below.
        clearCountdowns_[current] = -1;
        const bool owed = std::any_of(clearCountdowns_.begin(), clearCountdowns_.end(), [](int32_t c) { return c > 0; });
        if (owed)
            SetProcessFunction(&ug_switch::sub_process2);
        else
            SetProcessFunction(&ug_switch::sub_process);
    }
    else
    {
        clearCountdowns_[current] = -1;
        SetProcessFunction(&ug_switch::sub_process_static);
        ResetStaticOutput();
    }
}

void ug_switch::Resume() noexcept
{
    ug_base::Resume();
    const int32_t block = blockSizeOf(*this);
    // Counting a full block again makes the zeros cover the whole buffer from whatever offset
    // processing resumes at. Settled countdowns stay as they are.
    for (int32_t& countdown : clearCountdowns_)
    {
        if (countdown > 0)
            countdown = block;
    }
}

bool ug_switch::ClearDeselected(int bufferOffset, int sampleFrames) noexcept
{
    bool done = true;
    for (int32_t j = outputCount_ - 1; j >= 0; --j)
    {
        int32_t& countdown = clearCountdowns_[static_cast<size_t>(j)];
        if (countdown <= 0 || j + PN_FIRST_OUTPUT == currentIndex_)
            continue;
        if (float* out = plugs[static_cast<size_t>(j + PN_FIRST_OUTPUT)]->GetSamplePtr())
            std::fill_n(out + bufferOffset, sampleFrames, 0.0f);
        // Counting in frames lets the debt cross block borders: with a 64-frame block and a switch
        // at frame 16, one pass clears frames 16 to 63 and leaves 16 owed, which the next pass
        // clears from frame 0.
        countdown -= sampleFrames;
        done = done && countdown <= 0;
    }
    return done;
}

void ug_switch::CopyInput(int bufferOffset, int sampleFrames) noexcept
{
    if (currentBuffer_ && inputBuffer_)
        std::copy_n(inputBuffer_ + bufferOffset, sampleFrames, currentBuffer_ + bufferOffset);
}

void ug_switch::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    CopyInput(bufferOffset, sampleFrames);
}

void ug_switch::sub_process2(int bufferOffset, int sampleFrames) noexcept
{
    // Once the last debt is paid the cheaper plain copy takes over, but this pass still has to
    // copy its own frames below.
    if (ClearDeselected(bufferOffset, sampleFrames))
        SetProcessFunction(&ug_switch::sub_process);
    CopyInput(bufferOffset, sampleFrames);
}

void ug_switch::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    ClearDeselected(bufferOffset, sampleFrames);
    CopyInput(bufferOffset, sampleFrames);
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

// ---------------------------------------------------------------------------
// Switch (Many->1)

ug_switch2::ug_switch2()
{
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
}

ug_base* ug_switch2::CreateObject()
{
    return new ug_switch2;
}

ug_base* ug_switch2::Create()
{
    return new ug_switch2;
}

void ug_switch2::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, choiceHint);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer_);
    ListPin(pins, nullptr, L"Spare Input", DR_IN, DT_AUDIO, L"", L"", 0x24c);
}

void ug_switch2::Open()
{
    ug_base::Open();
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
    inputCount_ = pinCountLess(*this, PN_FIRST_INPUT);
    inputStates_.assign(static_cast<size_t>(inputCount_), ST_STATIC);
    // Has to come after inputCount_ and inputStates_ are set, since the selection is clamped to
    // the one and looks up the other.
    OnNewSetting();
}

void ug_switch2::OnNewSetting() noexcept
{
    selected_ = SwitchPosition(choice, inputCount_);
    state_type state = ST_ONE_OFF;
    if (selected_ >= 0)
    {
        currentInput_ = plugs[static_cast<size_t>(selected_ + PN_FIRST_INPUT)];
        state = inputStates_[static_cast<size_t>(selected_)];
    }
    if (UPlug* out = GetPlug(static_cast<int>(PN_OUTPUT)))
        out->TransmitState(sampleClock, state == ST_STATIC ? ST_ONE_OFF : state);
}

void ug_switch2::OnOutStatChanged() noexcept
{
    // With no inputs selected_ is -1, so this test has to come before the lookup by selected_.
    if (inputCount_ < 1)
    {
        SetProcessFunction(&ug_switch2::sub_process_no_inputs);
        ResetStaticOutput();
    }
    else if (inputStates_[static_cast<size_t>(selected_)] != ST_RUN)
    {
        SetProcessFunction(&ug_switch2::sub_process_static);
        ResetStaticOutput();
    }
    else
    {
        SetProcessFunction(&ug_switch2::sub_process);
    }
}

void ug_switch2::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    if (index >= PN_FIRST_INPUT)
    {
        const int32_t input = index - PN_FIRST_INPUT;
        // The state is stored for unselected inputs too, so that a later choice can announce the
        // right state without waiting for an event from that input.
        if (input < inputCount_)
            inputStates_[static_cast<size_t>(input)] = state;
        if (input == selected_)
        {
            if (UPlug* out = GetPlug(static_cast<int>(PN_OUTPUT)))
                out->TransmitState(time, state);
            OnOutStatChanged();
        }
    }
    else if (index == PN_CHOICE)
    {
        // Without inputs there is nothing to select, but the process function is still installed
        // below, so the output gets its zeros.
        if (inputCount_ > 0)
            OnNewSetting();
        OnOutStatChanged();
    }
}

void ug_switch2::CountDown(int sampleFrames) noexcept
{
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_switch2::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = currentInput_ ? currentInput_->GetSamplePtr() : nullptr;
    if (in && outputBuffer_)
        std::copy_n(in + bufferOffset, sampleFrames, outputBuffer_ + bufferOffset);
}

void ug_switch2::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    sub_process(bufferOffset, sampleFrames);
    CountDown(sampleFrames);
}

void ug_switch2::sub_process_no_inputs(int bufferOffset, int sampleFrames) noexcept
{
    if (outputBuffer_)
        std::fill_n(outputBuffer_ + bufferOffset, sampleFrames, 0.0f);
    CountDown(sampleFrames);
}
