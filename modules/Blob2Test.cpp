/*
 * Passes a received object pointer on to the output and, on a true trigger, publishes a counted
 * view of the counter's decimal text. The input pin works in passes: preProcessEvent stores the
 * object and sets the updated mark, onSetPins reads both, and postProcessEvent clears the mark.
 * Each of the two views is paired with the text buffer of the same index, so one can be rewritten
 * while a consumer holds the other.
 */
#include "modules/Blob2Test.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "sdk/mvsdk_register.h"

namespace
{
const bool registered = mvsdk::Register<ObjectTest>::withXml(R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV Blob2 Test" name="Object Test" category="Debug">
    <Audio>
      <Pin id="1" name="Trigger" datatype="bool" />
      <Pin id="3" name="Object" datatype="object" />
      <Pin id="99999" name="Object" datatype="object" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML");

void sendObject(ObjectOutPin& pin, void* object) noexcept
{
    // The pin value is the pointer itself, so its own address and size are passed, not the bytes
    // it points to.
    pin.sendPinUpdate(sizeof object, &object, -1);
}
} // namespace

void mv_static_library_init_Blob2Test()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// Pins and the view

ObjectInPin::~ObjectInPin()
{
    // The reference taken when the object arrived is given back with the module.
    if (object_)
        object_->release();
}

void ObjectInPin::preProcessEvent(const vorn::MpEvent* event) noexcept
{
    if (event->eventType != vorn::MpEventType::PinValue)
        return;
    if (object_)
        object_->release();
    object_ = nullptr;
    std::size_t size = 0;
    // A missing or too short payload leaves object_ null, and that still counts as an update.
    const void* data = mp_pin_detail::eventData(event, size);
    if (data && size >= sizeof object_)
        std::memcpy(&object_, data, sizeof object_);
    if (object_)
        object_->addRef();
    updated_ = true;
}

void ObjectInPin::postProcessEvent(const vorn::MpEvent* event) noexcept
{
    if (event->eventType == vorn::MpEventType::PinValue)
        updated_ = false;
}

vorn::ReturnCode SharedBlobView::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    if (!iid || (*iid != vorn::ISharedBlob::guid && *iid != vorn::api::IUnknown::guid))
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = static_cast<vorn::ISharedBlob*>(this);
    // The caller receives a counted reference and has to release it.
    addRef();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode SharedBlobView::read(const std::uint8_t** returnData, std::int64_t* returnSize)
{
    if (returnData)
        *returnData = data;
    if (returnSize)
        *returnSize = size;
    return vorn::ReturnCodes::Ok;
}

// ---------------------------------------------------------------------------
// ObjectTest

ObjectTest::ObjectTest()
{
    initializePin(1, pinTrigger);
    initializePin(3, pinObjectIn);
    initializePin(99999, pinObjectOut);
}

void ObjectTest::onSetPins() noexcept
{
    if (pinObjectIn.isUpdated())
    {
        outputObject = pinObjectIn.object();
        sendObject(pinObjectOut, outputObject);
    }

    if (!pinTrigger.isUpdated() || !pinTrigger.getValue())
        return;

    // A view still held by a consumer is not rewritten under it.
    int chosen = -1;
    for (int i = 0; i < 2 && chosen < 0; ++i)
    {
        // A count of 1 is the module's own reference, so this picks a view that no consumer holds,
        // the lower index first.
        if (views[i].referenceCount <= 1)
            chosen = i;
    }
    if (chosen < 0)
    {
        // Nothing is published, but the counter still moves on, so the next text skips this
        // number.
        ++counter;
        return;
    }

    SharedBlobView& view = views[chosen];
    char* text = texts[chosen];
    // One byte is kept back for the terminator: 1234 gives a length of 4 and text[4] becomes the
    // null, which size leaves out.
    const auto [end, error] = std::to_chars(text, text + sizeof texts[chosen] - 1, counter);
    const std::size_t length = error == std::errc() ? static_cast<std::size_t>(end - text) : 0;
    text[length] = '\0';
    view.data = reinterpret_cast<const std::uint8_t*>(text);
    view.size = static_cast<std::int64_t>(length);

    outputObject = static_cast<vorn::ISharedBlob*>(&view);
    sendObject(pinObjectOut, outputObject);
    ++counter;
}
