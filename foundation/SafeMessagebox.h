#pragma once

// Message boxes for code below the application: the registry, the module readers
// and the resource code report problems here. The application installs a sink
// while it exists; before that (static initialisers that run ahead of main) and
// after it, messages are dropped.

/// Receives the messages of SafeMessagebox: text, caption and Windows-numbered style (0 plain, 16 error, 48 warning).
using MessageBoxSink = void (*)(void* context, const wchar_t* text, const wchar_t* caption, int style);

/// Installs the process-wide sink (null removes it); the application calls it at start-up and at exit, on the GUI thread.
void setMessageBoxSink(MessageBoxSink sink, void* context = nullptr);

/// Hands text, caption and style to the installed sink and returns at once; does nothing without one. The window is ignored.
void SafeMessagebox(void* window, const wchar_t* text, const wchar_t* caption = L"", int style = 0);
