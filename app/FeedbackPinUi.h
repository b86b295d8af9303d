#pragma once

// One end of a GUI connection on a feedback loop the editor found among GUI pins.

#include <cstdint>
#include <string>

namespace MV2
{
struct feedbackPinUi
{
    int32_t moduleHandle = -1;
    int32_t pinId = -1;
    std::string moduleTitle; ///< UTF-8
};
} // namespace MV2
