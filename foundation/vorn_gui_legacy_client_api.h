#pragma once
// Faces an older drawing-GUI object may offer besides its graphics interface:
// keyboard input and a call before each repaint. Slot orders are a binary
// contract; no interface has a virtual destructor. GUI thread only.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace vorn_gui_api {

/// Takes typed characters.
class IMpKeyClient : public vorn::IMpUnknown {
public:
    /// One character; 0 handled. [GUI thread]
    virtual vorn::ReturnCode OnKeyPress(wchar_t character) = 0;

    /// {4A054EB8-6693-4B89-8C2B-408644483FFD}
    static constexpr vorn::MpGuid guid = iid::IMpKeyClient;

protected:
    ~IMpKeyClient() = default;
};

}  // namespace vorn_gui_api

namespace legacy {

/// The older face of the call before each repaint, with the same id as the current one.
class IGraphicsRedrawClient : public vorn::IMpUnknown {
public:
    /// A repaint may follow. [GUI thread]
    virtual void preGraphicsRedraw() = 0;

    /// {4CCF9E3A-05AE-46C8-AEBB-1FFC5E950494}
    static constexpr vorn::MpGuid guid = iid::IGraphicsRedrawClient;

protected:
    ~IGraphicsRedrawClient() = default;
};

}  // namespace legacy
