#pragma once

// Shared helpers of the registry tests: a message-box sink that records calls and
// reading a Plugin text into a description.

#include <gtest/gtest.h>

#include <string>
#include <tinyxml2.h>
#include <vector>

#include "foundation/SafeMessagebox.h"
#include "registry/UgDatabase.h"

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
    MessageRecorder() { setMessageBoxSink(&record, this); }
    ~MessageRecorder() { setMessageBoxSink(nullptr, nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<RecordedMessage> messages;

private:
    static void record(void* self, const wchar_t* text, const wchar_t* caption, int style)
    {
        static_cast<MessageRecorder*>(self)->messages.push_back({text, caption, style});
    }
};

/// Reads the first Plugin element of the text (at top level) into the description.
inline void scanPlugin(Module_Info& description, const char* xml)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    tinyxml2::XMLElement* plugin = document.FirstChildElement("Plugin");
    ASSERT_NE(plugin, nullptr);
    description.ScanXml(plugin);
}
