#pragma once
// How a host calls into a module's GUI part: anything the part raises across
// the plug-in boundary (a C string, a standard exception, anything else) is
// caught here, shown to the user once with the module's id, and the part is
// treated as unusable from then on. Nothing else is affected.

#include <exception>
#include <string>
#include <utility>

class GuiPartGuard {
public:
    /// For the GUI part of module kind `moduleId`. [GUI thread]
    explicit GuiPartGuard(std::wstring moduleId) : moduleId_(std::move(moduleId)) {}

    /// Runs `call` unless the part is unusable; false when it is or when the call raised. [GUI thread]
    template <class Call>
    bool call(Call&& call) noexcept {
        if (unusable_)
            return false;
        try {
            std::forward<Call>(call)();
            return true;
        } catch (const char* text) {
            fail(text ? text : "");
        } catch (const std::exception& error) {
            fail(error.what());
        } catch (...) {
            fail("unknown error");
        }
        return false;
    }

    /// True once a call raised. [GUI thread]
    bool unusable() const noexcept { return unusable_; }

private:
    void fail(const char* what) noexcept;

    // Read before every call: first, on the caller's line.
    bool unusable_ = false;
    std::wstring moduleId_;
};
