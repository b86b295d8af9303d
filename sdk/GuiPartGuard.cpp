#include "sdk/GuiPartGuard.h"

#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"

void GuiPartGuard::fail(const char* what) noexcept {
    unusable_ = true;
    try {
        const std::wstring text = Utf8ToWstring(what) + L"\n" + moduleId_;
        SafeMessagebox(nullptr, text.c_str(), L"", 16);
    } catch (...) {
        // Out of memory for the message: the part is still set aside.
    }
}
