#pragma once

// The handles an edit generates, noted while it runs the first time, so that
// making the same edit again (a redo, a replay after a restore) gives every
// object it creates the same handle: the later steps of the history find those
// objects by handle.
//
// GUI thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "document/MorvalentDoc.h"

class ReplayHandles
{
public:
    /// Runs the edit, noting the handles the document generates while it runs.
    template <class Edit> decltype(auto) note(CMorvalentDocBase* document, Edit&& edit)
    {
        handles_.clear();
        Scope scope(document, [this](UniqueSnowflakeOwner& owner) { owner.logGenerated(&handles_); },
                    [](UniqueSnowflakeOwner& owner) { owner.logGenerated(nullptr); });
        return std::forward<Edit>(edit)();
    }
    /// Runs the edit again, giving out the noted handles in their order while they are free.
    template <class Edit> decltype(auto) again(CMorvalentDocBase* document, Edit&& edit) const
    {
        Scope scope(document, [this](UniqueSnowflakeOwner& owner) { owner.reuseGenerated(handles_); },
                    [](UniqueSnowflakeOwner& owner) { owner.reuseGenerated({}); });
        return std::forward<Edit>(edit)();
    }

private:
    // Ends the noting or the reuse on every way out of the edit.
    class Scope
    {
    public:
        template <class Start, class End> Scope(CMorvalentDocBase* document, Start start, End end) : end_(end)
        {
            owner_ = document ? document->handleOwner() : nullptr;
            if (owner_)
                start(*owner_);
        }
        ~Scope()
        {
            if (owner_)
                end_(*owner_);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UniqueSnowflakeOwner* owner_ = nullptr;
        void (*end_)(UniqueSnowflakeOwner&);
    };

    std::vector<int32_t> handles_;
};
