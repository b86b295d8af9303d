#include "engine/IO_None.h"

#include <thread>

#include "engine/AudioDriverClient.h"

IO_None::IO_None() = default;

bool IO_None::Prepare(const std::wstring& /*deviceId*/, bool /*wantInput*/, bool /*wantOutput*/)
{
    clearError();
    return true;
}

void IO_None::MakeDriverList()
{
    if (listMade_)
        return;
    listMade_ = true;
    AddDriverDescription(new IO_output_info(L"<none>", L"<none>", this));
}

int IO_None::getSampleRate()
{
    return sampleRateSetting();
}

bool IO_None::StartStream()
{
    samplesRendered_.store(0, std::memory_order_relaxed);
    streamStart_ = std::chrono::steady_clock::now();
    return true;
}

int64_t IO_None::renderedMs(int64_t samples, int rate) noexcept
{
    return rate > 0 ? samples * 1000 / rate : 0;
}

int64_t IO_None::pacingSleepMs(int64_t samples, int rate, int64_t elapsedMs) noexcept
{
    const int64_t rendered = renderedMs(samples, rate);
    return rendered > elapsedMs ? rendered - elapsedMs : 0;
}

int64_t IO_None::addRendered() noexcept
{
    // This thread alone writes the count: a plain store, not a locked add, once a block.
    const int64_t samples = samplesRendered_.load(std::memory_order_relaxed) + blockSize;
    samplesRendered_.store(samples, std::memory_order_relaxed);
    return samples;
}

void IO_None::Render()
{
    AudioDriverClient* target = client();
    if (!target)
        return;

    // A second "Sound Out" sets the error flag: both loops end the run on it.
    if (!isRealTime())
    {
        while (!target->isProcessingComplete() && !hasError())
        {
            RenderBlock(blockSize);
            addRendered();
        }
        return;
    }

    const int rate = getSampleRate();
    while (!target->isProcessingComplete() && !hasError())
    {
        RenderBlock(blockSize);
        const int64_t samples = addRendered();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - streamStart_);
        // sleep_for resumes after a signal until the whole time has passed.
        if (const int64_t ahead = pacingSleepMs(samples, rate, elapsed.count()); ahead > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ahead));
    }
}
