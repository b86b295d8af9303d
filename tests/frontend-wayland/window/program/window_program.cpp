// The window side of the program's start-up, loop and shut-down, with a client that
// draws a frame the tests know. Prints "shown" once the first frame is on screen, and a
// line for each input call it gets.

#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/EventLoop.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace vorn;

// Draws a fixed picture and prints the input it receives. The object lives on main's stack, so
// addRef and release count nothing and never delete it.
class KnownFrame final : public api::IDrawingClient, public api::IInputClient
{
public:
    explicit KnownFrame(drawing::api::ITextFormat* format) : format_(format) {}

    ReturnCode queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // IUnknown is reached through the IDrawingClient base, because with two interface bases a
        // direct cast would be ambiguous. Each cast gives the pointer that fits the interface
        // asked for.
        if (*iid == api::IDrawingClient::guid || *iid == api::IUnknown::guid)
            *out = static_cast<api::IDrawingClient*>(this);
        else if (*iid == api::IInputClient::guid)
            *out = static_cast<api::IInputClient*>(this);
        else
            return ReturnCodes::NoSupport;
        return ReturnCodes::Ok;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode setHost(api::IUnknown*) override { return ReturnCodes::Ok; }

    // The point and flags keep their defaults, so the line reads "hover 0 0 0x0".
    ReturnCode setHover(bool over) override { return report(over ? "hover" : "unhover"); }
    ReturnCode hitTest(drawing::Point, int32_t) override { return ReturnCodes::Ok; }
    ReturnCode onPointerDown(drawing::Point p, int32_t flags) override { return report("down", p, flags); }
    // Prints no flags, unlike the lines for down and up.
    ReturnCode onPointerMove(drawing::Point p, int32_t) override
    {
        std::printf("move %d %d\n", static_cast<int>(p.x), static_cast<int>(p.y));
        // Output to a pipe is held back in a block buffer, so without the flush a waiting test
        // would see the line only much later.
        std::fflush(stdout);
        return ReturnCodes::Ok;
    }
    ReturnCode onPointerUp(drawing::Point p, int32_t flags) override { return report("up", p, flags); }
    ReturnCode onMouseWheel(drawing::Point p, int32_t flags, int32_t delta) override
    {
        std::printf("wheel %d %d 0x%x %d\n", static_cast<int>(p.x), static_cast<int>(p.y), flags, delta);
        std::fflush(stdout);
        return ReturnCodes::Ok;
    }
    ReturnCode populateContextMenu(drawing::Point, api::IUnknown*) override { return ReturnCodes::Fail; }
    ReturnCode onKeyPress(wchar_t character) override
    {
        std::printf("key %d\n", static_cast<int>(character));
        std::fflush(stdout);
        return ReturnCodes::Ok;
    }
    ReturnCode getToolTip(drawing::Point, api::IString*) override { return ReturnCodes::Fail; }
    // Asks for all the space on offer.
    ReturnCode measure(const drawing::Size* available, drawing::Size* desired) override
    {
        *desired = *available;
        return ReturnCodes::Ok;
    }
    ReturnCode arrange(const drawing::Rect*) override { return ReturnCodes::Ok; }
    ReturnCode getClipArea(drawing::Rect*) override { return ReturnCodes::Ok; }

    ReturnCode render(drawing::api::IDeviceContext* context) override
    {
        // Painted first, since the later shapes go on top of it; the area is made far larger than
        // the shapes need.
        fill(context, {0, 0, 10000, 10000}, {0, 0, 1, 1});   // blue
        fill(context, {100, 100, 200, 200}, {0, 1, 0, 1});   // green
        fill(context, {300, 100, 400, 200}, {0.2f, 0.2f, 0.2f, 1}); // grey
        if (format_ != nullptr) {
            drawing::api::ISolidColorBrush* white = brush(context, {1, 1, 1, 1});
            const drawing::Rect where{100, 300, 600, 340};
            const char text[] = "Morvalent";
            // The length leaves out the closing zero: 9 for this text.
            context->drawTextU(text, static_cast<uint32_t>(std::strlen(text)), format_, &where, white, 0);
            white->release();
        }
        return ReturnCodes::Ok;
    }

private:
    // Writes the name, the point and the flags in hexadecimal: a press at 12, 40 with flags 1
    // gives "down 12 40 0x1". The coordinates are cast to int, which drops any fraction.
    static ReturnCode report(const char* what, drawing::Point p = {}, int32_t flags = 0)
    {
        std::printf("%s %d %d 0x%x\n", what, static_cast<int>(p.x), static_cast<int>(p.y), flags);
        std::fflush(stdout);
        return ReturnCodes::Ok;
    }
    // The caller owns the brush returned and must release it, as fill and render do.
    static drawing::api::ISolidColorBrush* brush(drawing::api::IDeviceContext* context, drawing::Color colour)
    {
        drawing::api::ISolidColorBrush* made = nullptr;
        context->createSolidColorBrush(&colour, nullptr, &made);
        return made;
    }
    static void fill(drawing::api::IDeviceContext* context, drawing::Rect area, drawing::Color colour)
    {
        drawing::api::ISolidColorBrush* made = brush(context, colour);
        context->fillRectangle(&area, made);
        made->release();
    }

    // Borrowed from the format object in main, which is declared before the client and so outlives
    // it. When null, render leaves the text out.
    drawing::api::ITextFormat* format_;
};

} // namespace

int main()
{
    using namespace vorn::wayland;
    int status = 1;
    Connection connection;
    if (!openDisplay(connection))
        return 1;
    {
        // Locals are destroyed in reverse order: client, format, toplevel, and last the connection
        // that the toplevel was built on.
        WaylandToplevel toplevel(connection);
        wireTextStack(toplevel);
        vorn::drawing::TextFormat format = createDefaultTextFormat(toplevel.factory);
        toplevel.textFormat = format.get();
        if (!createProgramWindow(toplevel))
            return 1;
        KnownFrame client(format.get());
        toplevel.attachClient(&client);

        ignoreBrokenPipes();
        installTerminationHandlers();
        bool shown = false;
        // The callback runs within runEventLoop, so the locals it captures by reference are still
        // alive. It passes the elapsed time on to the timers and then looks for the first frame.
        const LoopEnd end = toplevel.runEventLoop(tickPeriodMs, [&](int elapsed) {
            pumpTimers(toplevel.running, elapsed);
            // A frame is on screen once the compositor has asked for the next one.
            if (!shown && toplevel.framesPresented > 0 && toplevel.frameCallback != nullptr) {
                // Set once and not cleared, so later frames do not print the line again.
                shown = true;
                std::puts("shown");
                std::fflush(stdout);
            }
        });
        status = statusAfterLoop(end);
        // The client is destroyed before the toplevel, so it is detached here while both still
        // exist; otherwise the toplevel could be left with a pointer to a dead object.
        toplevel.attachClient(nullptr);
    }
    return status;
}
