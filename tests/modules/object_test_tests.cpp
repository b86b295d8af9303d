// "Object Test": publishing its counter as a shared object, leaving views that
// consumers hold alone, and passing an arriving object straight on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/Blob2Test.h"
#include "registry/UgDatabase.h"
#include "sdk/sdk_test_support.h"

namespace
{
// These are pin ids, not positions; the last test of the file checks them against the description.
constexpr int triggerPin = 1;
constexpr int objectInPin = 3;
constexpr int objectOutPin = 99999;

class ObjectTestModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* module = new ObjectTest;
        // The pointer keeps the reference that creation gave, and TearDown returns it with
        // release().
        plugin = static_cast<vorn::IMpPlugin2*>(module);
        ASSERT_EQ(plugin->setHost(host.face()), 0);
        ASSERT_EQ(plugin->open(), 0);
    }
    void TearDown() override
    {
        // Null when a test has released the module itself; a second release would touch a dead
        // object.
        if (plugin)
            plugin->release();
    }

    // Sends the value 1 at the start of one block and processes that block. The value is not set
    // back to 0 between calls, and each call still counts as a new trigger.
    void trigger()
    {
        sdk_test::Events events;
        events.valueOf(0, triggerPin, std::int32_t{1});
        plugin->process(host.blockSize, events.chain());
    }

    /// The objects the module sent, in order.
    std::vector<vorn::ISharedBlob*> sent() const
    {
        // The recorded bytes are the pointer itself, copied out without addRef. A test that wants
        // to hold a view as a consumer does must call addRef on it.
        std::vector<vorn::ISharedBlob*> objects;
        for (const sdk_test::SentValue& value : host.values)
        {
            EXPECT_EQ(value.pin, objectOutPin);
            EXPECT_EQ(value.bytes.size(), 8u);
            vorn::ISharedBlob* object = nullptr;
            std::memcpy(&object, value.bytes.data(), sizeof object);
            objects.push_back(object);
        }
        return objects;
    }

    // Copies the bytes, because a view that nobody holds is rewritten by a later trigger.
    static std::string text(vorn::ISharedBlob* object)
    {
        const std::uint8_t* data = nullptr;
        std::int64_t size = -1;
        EXPECT_EQ(object->read(&data, &size), 0);
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    }

    sdk_test::FakeHost host;
    vorn::IMpPlugin2* plugin = nullptr;
};

TEST_F(ObjectTestModule, EachTriggerPublishesTheCounterInAFreeView)
{
    trigger();
    trigger();
    const auto objects = sent();
    ASSERT_EQ(objects.size(), 2u);
    // Both entries are the same view, so its first text, 1234, has already been overwritten.
    EXPECT_EQ(objects[0], objects[1]);  // no consumer held the first view
    EXPECT_EQ(text(objects[1]), "1235");

    void* face = nullptr;
    const vorn::api::Guid id = vorn::ISharedBlob::guid;
    EXPECT_EQ(objects[0]->queryInterface(&id, &face), 0);
    EXPECT_EQ(face, objects[0]);
    // Gives back the reference that queryInterface added.
    objects[0]->release();
}

TEST_F(ObjectTestModule, TheFirstTriggerPublishesItsStartValue)
{
    trigger();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(text(sent()[0]), "1234");
}

TEST_F(ObjectTestModule, ViewsHeldByConsumersAreNotRewrittenButTheCounterAdvances)
{
    trigger();
    vorn::ISharedBlob* first = sent()[0];
    // Plays the consumer: the extra reference marks the view as in use, which forces the next
    // trigger onto another one.
    first->addRef();
    trigger();
    ASSERT_EQ(sent().size(), 2u);
    vorn::ISharedBlob* second = sent()[1];
    EXPECT_NE(second, first);
    EXPECT_EQ(text(second), "1235");
    second->addRef();

    trigger();  // both held: nothing is published, 1236 is skipped
    // There are just two views to publish in, and the counter moves on even when neither is free.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(text(first), "1234");

    first->release();
    // Only the first view is free now, so it is reused, and it takes 1237 because 1236 was used up
    // by the trigger that published nothing.
    trigger();
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[2], first);
    EXPECT_EQ(text(first), "1237");
    second->release();
}

TEST_F(ObjectTestModule, AnArrivingObjectGoesOutUnchangedAndItsReferenceIsGivenBackWithTheModule)
{
    // A local object with a count of 1 of its own; the module must have given its reference back
    // before this goes out of scope.
    SharedBlobView foreign;
    vorn::ISharedBlob* pointer = &foreign;
    sdk_test::Events events;
    events.valueOf(0, objectInPin, pointer);
    plugin->process(host.blockSize, events.chain());

    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], pointer);
    EXPECT_EQ(host.values[0].time, 0);
    // The object's own reference plus the one the module keeps.
    EXPECT_EQ(foreign.referenceCount, 2);

    // Released here and not in TearDown, which runs after the local object is gone.
    plugin->release();
    plugin = nullptr;
    EXPECT_EQ(foreign.referenceCount, 1);
}

} // namespace

namespace
{
TEST(ObjectTestDescription, ItsPinIdsAreNotConsecutive)
{
    mv_static_library_init_Blob2Test();
    Module_Info* description = CModuleFactory::Instance()->GetById(L"MV Blob2 Test");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, L"Object Test");
    std::vector<int> ids;
    // Walks the pins in the container's order, so the comparison below covers the order as well as
    // the ids.
    for (const auto& [id, pin] : description->dspPins)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 99999}));
}
} // namespace
