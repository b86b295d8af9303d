// A file dialog's life on a bus the tests take away, in a process of its own because
// libdbus keeps the session bus's address for the whole process. Prints one line per step.
//   portal_client no-bus   showAsync without a reachable bus
//   portal_client lost     a pending dialog, then the bus goes (the test ends the daemon)

#include "frontend-wayland/window/PortalBus.h"
#include "frontend-wayland/window/PortalFileDialog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {

using namespace vorn;

class Answers final : public api::IFileDialogCallback
{
public:
    ReturnCode queryInterface(const api::Guid* iid, void** out) override
    {
        *out = static_cast<api::IFileDialogCallback*>(this);
        return *iid == api::IFileDialogCallback::guid || *iid == api::IUnknown::guid ? ReturnCodes::Ok
                                                                                      : ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onComplete(ReturnCode result, const char* path) override
    {
        std::printf("complete %d \"%s\"\n", result, path);
        std::fflush(stdout);
        ++calls;
        return ReturnCodes::Ok;
    }
    int calls = 0;
};

// The event loop's share: poll the bus socket, then dispatch.
void pump(wayland::PortalBus& bus, Answers& answers, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (answers.calls == 0 && std::chrono::steady_clock::now() < end) {
        pollfd entry{bus.descriptor(), POLLIN, 0};
        poll(&entry, 1, 20);
        bus.dispatch();
    }
}

ReturnCode show(wayland::PortalBus& bus, Answers& answers)
{
    auto* dialog = new wayland::PortalFileDialog(bus, 0, "");
    const ReturnCode shown = dialog->showAsync(nullptr, &answers);
    dialog->release();
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    wayland::PortalBus bus;
    Answers answers;
    if (std::strcmp(argv[1], "no-bus") == 0) {
        std::printf("show %d\n", show(bus, answers));
        pump(bus, answers, 300);
        std::printf("calls %d\n", answers.calls);
        return 0;
    }
    if (std::strcmp(argv[1], "lost") == 0) {
        std::printf("show %d\n", show(bus, answers));
        std::fflush(stdout);
        pump(bus, answers, 10000);
        std::printf("show again %d\n", show(bus, answers));
        std::printf("calls %d\n", answers.calls);
        return 0;
    }
    return 2;
}
