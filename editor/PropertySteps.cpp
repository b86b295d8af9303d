/*
 * Records a panel commit as one undo step by comparing a value before and after it. Each
 * PropertyTarget factory packs a read and a write closure that hold handles and indexes instead of
 * pointers, and both look their object up anew on every call. Values travel as byte strings,
 * whether UTF-8 text, four packed rectangle sides or raw parameter data, so commitAsStep can
 * compare and restore them without knowing their kind. The target has to be built before the
 * commit runs, because it fixes the pin index and the program at that moment.
 */
#include "editor/PropertySteps.h"

#include <cstring>

#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/ReplayHandles.h"
#include "document/plug4.h"
#include "foundation/ParameterFieldType.h"
#include "foundation/conversion.h"
#include "parameters/PatchParameter_base.h"

namespace
{
// A null document, an unknown handle and a handle that now belongs to an object of another type
// all give null, so callers need a single check.
template <class T> T* lookUp(CMorvalentDocBase* document, int32_t handle)
{
    UniqueSnowflake* object = document ? document->handleOwner()->HandleToObjectWithNull(handle) : nullptr;
    return dynamic_cast<T*>(object);
}

int32_t pinIndex(const CUG& module, const CPlug4& pin)
{
    const auto& pins = module.plugs();
    for (std::size_t i = 0; i < pins.size(); ++i)
    {
        if (pins[i].get() == &pin)
            return static_cast<int32_t>(i);
    }
    // pinOf refuses -1, so a target made for a pin outside the module reads nothing and writes
    // nothing.
    return -1;
}

CPlug4* pinOf(CMorvalentDocBase* document, int32_t moduleHandle, int32_t index)
{
    CUG* module = lookUp<CUG>(document, moduleHandle);
    // The index was taken earlier, so it is checked against the pins the module has now.
    if (!module || index < 0 || index >= module->plugCount())
        return nullptr;
    return module->plugs()[static_cast<std::size_t>(index)].get();
}

std::string bytesOf(const RectL& r)
{
    // The order left, top, right, bottom must match rectOf. The sides fill the array without gaps,
    // so equal rectangles give equal strings and a plain string comparison detects a change.
    const int32_t sides[] = {r.left, r.top, r.right, r.bottom};
    return std::string(reinterpret_cast<const char*>(sides), sizeof sides);
}

RectL rectOf(const std::string& bytes)
{
    int32_t sides[4] = {};
    // The copy is capped at 16 bytes, and a shorter string leaves the remaining sides 0: 8 bytes
    // would fill left and top only.
    std::memcpy(sides, bytes.data(), std::min(bytes.size(), sizeof sides));
    return {sides[0], sides[1], sides[2], sides[3]};
}
} // namespace

PropertyTarget PropertyTarget::title(const CUG& module)
{
    // Copied out so that the closures keep no reference to the module, which may be rebuilt before
    // an undo runs.
    const int32_t handle = module.handle;
    return {[handle](CMorvalentDocBase* doc) -> std::optional<std::string> {
                CUG* m = lookUp<CUG>(doc, handle);
                return m ? std::optional<std::string>(m->titleState().get()) : std::nullopt;
            },
            [handle](CMorvalentDocBase* doc, const std::string& value) {
                if (CUG* m = lookUp<CUG>(doc, handle))
                    m->titleState().set(value);
            }};
}

namespace
{
// A text of the pin, found again by its module's handle and its index.
PropertyTarget pinText(const CUG& module, const CPlug4& pin, std::wstring (*get)(CPlug4&),
                       void (*set)(CPlug4&, const std::wstring&))
{
    const int32_t handle = module.handle;
    // Fixed here, so a later write reaches whichever pin then sits at this index.
    const int32_t index = pinIndex(module, pin);
    return {[handle, index, get](CMorvalentDocBase* doc) -> std::optional<std::string> {
                CPlug4* p = pinOf(doc, handle, index);
                return p ? std::optional<std::string>(WStringToUtf8(get(*p))) : std::nullopt;
            },
            [handle, index, set](CMorvalentDocBase* doc, const std::string& value) {
                if (CPlug4* p = pinOf(doc, handle, index))
                    set(*p, Utf8ToWstring(value));
            }};
}
} // namespace

PropertyTarget PropertyTarget::pinName(const CUG& module, const CPlug4& pin)
{
    return pinText(
        module, pin, [](CPlug4& p) { return p.getName(); }, [](CPlug4& p, const std::wstring& v) { p.setName(v); });
}

PropertyTarget PropertyTarget::pinValue(const CUG& module, const CPlug4& pin)
{
    return pinText(
        module, pin, [](CPlug4& p) { return p.GetDefault(); }, [](CPlug4& p, const std::wstring& v) { p.SetDefault(v); });
}

PropertyTarget PropertyTarget::panelRect(const CUG& module)
{
    const int32_t handle = module.handle;
    return {[handle](CMorvalentDocBase* doc) -> std::optional<std::string> {
                CUG* m = lookUp<CUG>(doc, handle);
                return m ? std::optional<std::string>(bytesOf(m->getViewObRect(kPanelView))) : std::nullopt;
            },
            [handle](CMorvalentDocBase* doc, const std::string& value) {
                if (CUG* m = lookUp<CUG>(doc, handle))
                {
                    RectL r = rectOf(value);
                    m->setViewObRect(kPanelView, r);
                }
            }};
}

PropertyTarget PropertyTarget::parameterField(PatchParameter_base& parameter, int32_t field)
{
    const int32_t handle = parameter.handle;
    // The value belongs to the program shown now; a later program change must not move the step.
    const int32_t program = field == FT_VALUE ? parameter.EffectivePatch() : -1;
    return {[handle, field, program](CMorvalentDocBase* doc) -> std::optional<std::string> {
                PatchParameter_base* p = lookUp<PatchParameter_base>(doc, handle);
                if (!p)
                    return std::nullopt;
                const RawView raw = p->GetValueImpl(field, 0, program);
                const char* bytes = static_cast<const char*>(raw.data());
                // A field without data reads as an empty string, not as nothing, so a change from
                // empty to filled still counts as a change.
                return bytes ? std::string(bytes, raw.size()) : std::string();
            },
            [handle, field, program](CMorvalentDocBase* doc, const std::string& value) {
                if (PatchParameter_base* p = lookUp<PatchParameter_base>(doc, handle))
                    p->SetValueRaw(field, value.data(), static_cast<int32_t>(value.size()), 0, program);
            }};
}

void commitAsStep(CMorvalentDocBase* document, const wchar_t* description, const PropertyTarget& target,
                  const std::function<void()>& commit)
{
    DocumentApplication* app = document ? document->application() : nullptr;
    CommandMgr* history = app ? app->undoHistory() : nullptr;
    // Must be read before the commit, which overwrites the value.
    const std::optional<std::string> before = target.read(document);
    if (history)
        history->BeginFastEdit();
    // A commit may make objects of its own (a parameter for a pin): the redo gives them the same handles.
    ReplayHandles made;
    // Comes ahead of the early return below, so the edit takes place even when there is no history
    // to record it.
    made.note(document, commit);
    const std::optional<std::string> after = target.read(document);
    // Nothing is recorded without a history, when the object was missing before or after, or when
    // the bytes are equal, as when the title "Osc" is committed as "Osc" again.
    if (!history || !before || !after || *before == *after)
        return;
    // Both closures own copies of the target and of their value. Changing "Osc" to "Lead" stores
    // "Osc" for undo and "Lead" for redo.
    history->DoCheckpoint(
        description, [target, was = *before](CMorvalentDocBase* doc) { target.write(doc, was); },
        [target, now = *after, made](CMorvalentDocBase* doc) {
            // Redo writes the stored value instead of running the commit again, so the step does
            // not keep the panel's callback.
            made.again(doc, [&] { target.write(doc, now); });
        });
}
