#pragma once

// The document fixture with an application that has a GUI-to-engine queue, a
// dialog host and the hover-scope and file-dialog requests recorded, and an
// observer that copies the hover-scope texts and waveforms the views receive.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/recording_dialog_host.h"
#include "document/CUG.h"
#include "document_fixture.h"
#include "foundation/message_queues.h"

struct EngineLinkApplication : RecordingApplication
{
    struct HoverRequest
    {
        int target, module, pin;
    };
    struct FileRequest
    {
        bool open;
        std::wstring extension, initialName;
        std::function<void(int, std::wstring)> callback;
    };

    bool engineRunning = false;
    vorn::hosting::interThreadQue queue{4096};
    std::vector<HoverRequest> hoverRequests;
    std::vector<FileRequest> fileRequests;
    RecordingDialogHost dialogs;
    CMorvalentDocBase* document = nullptr;

    vorn::hosting::interThreadQue* MessageQueToDspOrNull() override { return engineRunning ? &queue : nullptr; }
    void setHoverScopePin(int target, int module, int pin) override { hoverRequests.push_back({target, module, pin}); }
    CMorvalentDocBase* currentDocument() override { return document; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return &dialogs; }
    void FileDialogAsync(bool open, std::wstring extension, std::wstring initialName,
                         std::function<void(int, std::wstring)> callback) override
    {
        fileRequests.push_back({open, std::move(extension), std::move(initialName), std::move(callback)});
    }
};

/// One record taken from the GUI-to-engine queue.
struct QueuedRecord
{
    int32_t handle = 0, id = 0, length = 0;
    std::vector<uint8_t> payload;
};

inline std::vector<QueuedRecord> takeRecords(vorn::hosting::interThreadQue& queue)
{
    std::vector<QueuedRecord> records;
    while (queue.readyBytes() >= vorn::hosting::queRecordHeaderLength)
    {
        QueuedRecord r;
        queue.popString(4, &r.handle);
        queue.popString(4, &r.id);
        queue.popString(4, &r.length);
        r.payload.resize(static_cast<size_t>(r.length));
        queue.popString(r.length, r.payload.data());
        records.push_back(std::move(r));
    }
    return records;
}

/// Copies what codes 70 and 71 carry while the call lasts.
struct HoverLog : Notifiable
{
    std::vector<std::string> texts;
    std::vector<std::vector<float>> waves;
    std::vector<int> other;

    void OnNotify(Notifier* sender, int32_t code, void* data) override
    {
        if (code == 70)
            texts.emplace_back(static_cast<HoverScopeText*>(data)->text);
        else if (code == 71)
            waves.push_back(*static_cast<HoverScopeWave*>(data)->points);
        else if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
        else
            other.push_back(code);
    }
};

class ModuleServicesTest : public DocumentTest
{
protected:
    ModuleServicesTest()
    {
        engineApp.document = &doc;
        doc.setApplication(&engineApp);
        root->RegisterObserver(&hover);
    }
    ~ModuleServicesTest() override
    {
        // The document outlives these members: hand it back what outlives it too.
        if (doc.root())
            doc.root()->UnRegisterObserver(&hover);
        doc.setApplication(&app);
    }

    EngineLinkApplication engineApp;
    HoverLog hover;
};
