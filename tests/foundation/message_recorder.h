#pragma once

// Records what SafeMessagebox is asked to show while it lives.

#include <string>
#include <vector>

#include "foundation/SafeMessagebox.h"

/// One message box asked for.
struct RecordedMessage
{
    std::wstring text;
    std::wstring caption;
    int style = 0;
};

/// Records every SafeMessagebox call while it exists.
class MessageRecorder
{
public:
    MessageRecorder() { setMessageBoxSink(&MessageRecorder::record, this); }
    ~MessageRecorder() { setMessageBoxSink(nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<RecordedMessage> messages;

private:
    static void record(void* context, const wchar_t* text, const wchar_t* caption, int style)
    {
        static_cast<MessageRecorder*>(context)->messages.push_back({text, caption, style});
    }
};
