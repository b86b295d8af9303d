// fuzz-links: app document parameters modules sdk engine registry resources foundation
// Engine-to-GUI records as the application receives them (a module may write any
// bytes): the first byte picks the id and the handle, the rest is the payload.
// Nothing may crash, read past the payload or show a box for a broken one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/MessageIds.h"
#include "foundation/my_streams.h"
#include "fuzz/FuzzStartup.h"

namespace
{
MorvalentApp& application()
{
    static MorvalentApp* app = [] {
        auto* made = new MorvalentApp;
        made->headless = true;
        made->createNewDocument();
        made->Document()->OnNewDocument();
        return made;
    }();
    return *app;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int32_t ids[] = {engine_messages::cpuHistory, engine_messages::messageBox, engine_messages::refresh,
                                  engine_messages::watchdog, engine_messages::hoverWave, engine_messages::sdk};
    MorvalentApp& app = application();
    const int32_t id = ids[data[0] % (sizeof ids / sizeof ids[0])];
    const int32_t handle = (data[0] & 0x80) ? app.Document()->root()->handle : engine_messages::masterHandle;
    vorn::hosting::memory_input_stream payload(std::span<const uint8_t>(data + 1, size - 1));
    app.onQueMessageReady(handle, id, payload);
    return 0;
}
