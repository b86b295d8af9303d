#include "foundation/SafeMessagebox.h"

namespace
{
// Constant-initialised, so messages raised by other files' static initialisers
// see "no sink" rather than an object not yet built.
constinit MessageBoxSink g_sink = nullptr;
constinit void* g_context = nullptr;
} // namespace

void setMessageBoxSink(MessageBoxSink sink, void* context)
{
    g_sink = sink;
    g_context = context;
}

void SafeMessagebox(void* /*window*/, const wchar_t* text, const wchar_t* caption, int style)
{
    if (!g_sink)
        return;
    g_sink(g_context, text ? text : L"", caption ? caption : L"", style);
}
