#pragma once

// "Object Test" ("MV Blob2 Test"): exercises object pins (shared, counted blobs
// passed between modules as 8-byte pointers) and pin ids that are not
// consecutive. An object on its input goes straight out; each trigger
// publishes an object of its own holding the decimal text of a counter.

#include <cstdint>

#include "foundation/vorn_api.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_Blob2Test();

namespace vorn
{
/// A counted, read-only block of bytes shared between modules through object pins.
class ISharedBlob : public api::IUnknown
{
public:
    /// The bytes and their count; 0. [audio thread]
    virtual ReturnCode read(const std::uint8_t** data, std::int64_t* size) = 0;

    /// {F168CBB6-5167-4036-96B2-E4620173C9A6}
    static constexpr api::Guid guid{0xF168CBB6, 0x5167, 0x4036, {0x96, 0xB2, 0xE4, 0x62, 0x01, 0x73, 0xC9, 0xA6}};

protected:
    ~ISharedBlob() = default;
};
} // namespace vorn

/// Object pins: no buffer, no default handler, no first update.
class ObjectPinBase : public MpPinBase
{
public:
    EPlugDataType getDatatype() const noexcept override { return DT_OBJECT; }
};

/// Object input: holds one reference to the object it last received.
class ObjectInPin : public ObjectPinBase
{
public:
    /// Releases the object it holds. [thread that builds the graph]
    ~ObjectInPin() override;

    int getDirection() const noexcept override { return 0; }
    /// A value event: the old object is released, the new one (null allowed) held with a reference. [audio thread]
    void preProcessEvent(const vorn::MpEvent* event) noexcept override;
    /// Clears the updated mark. [audio thread]
    void postProcessEvent(const vorn::MpEvent* event) noexcept override;

    /// The object held; no reference added. [audio thread]
    vorn::ISharedBlob* object() const noexcept { return object_; }
    /// True between the pre-pass and post-pass of a value event. [audio thread]
    bool isUpdated() const noexcept { return updated_; }

private:
    vorn::ISharedBlob* object_ = nullptr;
    bool updated_ = false;
};

/// Object output.
class ObjectOutPin : public ObjectPinBase
{
public:
    int getDirection() const noexcept override { return 1; }
};

/// The module's own object: a view of one of its text buffers. Never deleted by its count.
class SharedBlobView final : public vorn::ISharedBlob
{
public:
    /// The shared-blob id and the root id: this view with a reference added; -2 and null otherwise. [any thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// One more; the new count. [any thread]
    std::int32_t addRef() override { return ++referenceCount; }
    /// One less; the new count. The module owns the view. [any thread]
    std::int32_t release() override { return --referenceCount; }
    /// The text and its length; 0. [audio thread]
    vorn::ReturnCode read(const std::uint8_t** returnData, std::int64_t* returnSize) override;

    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    std::int32_t referenceCount = 1;
};

class ObjectTest : public MpBase2
{
public:
    /// Binds pins 1 (trigger), 3 (object in) and 99999 (object out); the counter starts at 1234. [thread that builds the graph]
    ObjectTest();

    /// Passes an arriving object on, then publishes the counter on a trigger. [audio thread]
    void onSetPins() noexcept override;

private:
    BoolInPin pinTrigger;
    ObjectInPin pinObjectIn;
    ObjectOutPin pinObjectOut;

    void* outputObject = nullptr;
    std::int32_t counter = 1234;
    SharedBlobView views[2];
    char texts[2][100] = {};
};
