#include "modules/module_file_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace module_file_worker
{
namespace
{
// Long enough not to cost an idle machine anything, short against a recorder ring of seconds.
constexpr std::chrono::milliseconds pollPeriod{2};

class Worker
{
public:
    ~Worker() { stop(); }

    void attach(std::shared_ptr<Job> job)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable())
        {
            stop_.store(false, std::memory_order_relaxed);
            thread_ = std::thread([this] { loop(); });
        }
    }

    void detach(Job* job) noexcept
    {
        // Either the worker sees the flag before it serves the job, or this sees it serving and waits.
        job->detached.store(true);
        while (serving_.load() == job)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::thread ending;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            std::erase_if(jobs_, [job](const std::shared_ptr<Job>& held) { return held.get() == job; });
            if (!jobs_.empty() || !thread_.joinable())
                return;
            stop_.store(true, std::memory_order_relaxed);
            ending = std::move(thread_);
        }
        ending.join();
    }

private:
    void stop() noexcept
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_.store(true, std::memory_order_relaxed);
            ending = std::move(thread_);
        }
        if (ending.joinable())
            ending.join();
    }

    void loop() noexcept
    {
        std::vector<std::shared_ptr<Job>> pass;
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (stop_.load(std::memory_order_relaxed))
                    break;
                try
                {
                    pass = jobs_;
                }
                catch (...)
                {
                    pass.clear(); // out of memory: try again on the next pass
                }
            }
            for (const std::shared_ptr<Job>& job : pass)
            {
                serving_.store(job.get());
                if (!job->detached.load())
                    job->serve();
                serving_.store(nullptr);
            }
            // The last reference of a detached job may go here, off the building thread's way.
            pass.clear();
            std::this_thread::sleep_for(pollPeriod);
        }
        // A job detached while this pass ran has its last reference here.
        pass.clear();
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<Job>> jobs_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Job*> serving_{nullptr};
};

Worker& worker()
{
    static Worker instance;
    return instance;
}
} // namespace

void attach(std::shared_ptr<Job> job)
{
    if (job)
        worker().attach(std::move(job));
}

void detach(Job* job) noexcept
{
    worker().detach(job);
}
} // namespace module_file_worker
