#pragma once
// The properties panel's commits as undo steps. A commit that changed what it
// edits becomes one fast step holding the value before and after; a commit that
// changed nothing records nothing. The steps find the module, pin or parameter
// again by handle (a pin by its module's handle and its index), since a full
// restore rebuilds every object.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CMorvalentDocBase;
class CPlug4;
class CUG;
class PatchParameter_base;

/// One thing a commit edits: how to read its value and how to write one back, by handle.
struct PropertyTarget
{
    /// The value as bytes, or nothing when the object is gone.
    std::function<std::optional<std::string>(CMorvalentDocBase*)> read;
    std::function<void(CMorvalentDocBase*, const std::string&)> write;

    static PropertyTarget title(const CUG& module);
    static PropertyTarget pinName(const CUG& module, const CPlug4& pin);
    static PropertyTarget pinValue(const CUG& module, const CPlug4& pin);
    /// The panel-view rectangle.
    static PropertyTarget panelRect(const CUG& module);
    /// One field of the parameter in the program shown now.
    static PropertyTarget parameterField(PatchParameter_base& parameter, int32_t field);
};

/// Runs the commit on the document; when it changed the target, records it under the description.
void commitAsStep(CMorvalentDocBase* document, const wchar_t* description, const PropertyTarget& target,
                  const std::function<void()>& commit);

/// The step names of the panel's commits.
inline constexpr const wchar_t* kRenameStep = L"Rename";
inline constexpr const wchar_t* kSetValueStep = L"Set Value";
inline constexpr const wchar_t* kSetLayoutStep = L"Set Layout";
