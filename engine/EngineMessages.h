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

/// Posts one "mbox" record to the application: the wide text made of `parts` in order, then the
/// message-box type. Skipped (false) when the queue lacks room or is null: records the GUI has not
/// read are never overwritten. Allocates nothing. // [audio thread]
bool PostMessageBox(vorn::hosting::IWriteableQue* queue, std::initializer_list<std::wstring_view> parts,
                    int32_t type) noexcept;
