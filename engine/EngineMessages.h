#pragma once

// Records the engine posts to the GUI on its own account.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "foundation/conversion.h"

namespace vorn::hosting
{
class IWriteableQue;
}

/// Handle that addresses the application on the GUI side.
inline constexpr int32_t applicationHandle = -4;
/// Message-box record.
inline constexpr int32_t mboxMessageId = id_to_long("mbox");

/// Console-line record.
inline constexpr int32_t consoleMessageId = id_to_long("cons");

/// Posts one "cons" record to the application: the stream (1 standard output, 2 standard error), then the
/// wide text made of `parts`, which the GUI side prints with a line end. Skipped (false) like
/// PostMessageBox. Allocates nothing. // [audio thread]
bool PostConsoleLine(vorn::hosting::IWriteableQue* queue, int32_t stream,
                     std::initializer_list<std::wstring_view> parts) noexcept;

/// Posts one "mbox" record to the application: the wide text made of `parts` in order, then the
/// message-box type. Skipped (false) when the queue lacks room or is null: records the GUI has not
/// read are never overwritten. Allocates nothing. // [audio thread]
bool PostMessageBox(vorn::hosting::IWriteableQue* queue, std::initializer_list<std::wstring_view> parts,
                    int32_t type) noexcept;
