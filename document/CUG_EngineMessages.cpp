// A module's talk with its engine side while the engine runs (pin defaults out,
// hover-scope and CPU reports in), and its reactions to changes that travel
// along wires: value lists that follow the wiring and parameters that configure
// themselves from the pin they drive.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/DocumentApplication.h"
#include "document/PlugIO4.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "engine/cpu_accumulator.h"
#include "foundation/conversion.h"
#include "foundation/it_enum_list.h"
#include "foundation/message_queues.h"
#include "foundation/my_streams.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/RawConversions.h"
#include "registry/UgDatabase.h"
#include "registry/sRange.h"

namespace
{
// Tags that mark engine messages: "setd" goes out with a changed pin default, the other four
// arrive in OnDspMsg and tell it how to read the payload.
constexpr int32_t kSetDefault = id_to_long("setd");
constexpr int32_t kHoverValue = id_to_long("hvse");
constexpr int32_t kHoverText = id_to_long("hvsv");
constexpr int32_t kHoverWave = id_to_long("hvsw");
constexpr int32_t kCpu = id_to_long("cpu");

// Codes handed to NotifyAllViews2. Value and text reports both use 70, because a value is turned
// into text before the views get it.
constexpr int32_t kHoverTextCode = 70;
constexpr int32_t kHoverWaveCode = 71;
constexpr int32_t kCpuCode = 62;

// Gives 0 for a null pin or one without a description, so every flag test on the result simply
// fails and callers need no check of their own.
int32_t pinFlags(IPlug* pin)
{
    return pin && pin->description ? pin->description->GetFlags() : 0;
}

/// Reads `count` elements of `size` bytes a few thousand at a time, so a lying count costs
/// no more memory than the bytes that are really there; false when the payload runs out.
template <class T> bool readBounded(vorn::hosting::my_input_stream& stream, int32_t count, std::vector<T>& out)
{
    // A count of zero succeeds with an empty vector. After a false return the vector may hold a
    // partly filled slice, so callers must drop it.
    out.clear();
    if (count < 0)
        return false;
    constexpr int32_t slice = 4096;
    for (int32_t done = 0; done < count;)
    {
        // The vector grows just ahead of the bytes read: a count of 10000 resizes it to 4096, then
        // 8192, then 10000, and a payload that ends early stops the growth there.
        const int32_t n = std::min(slice, count - done);
        out.resize(static_cast<size_t>(done + n));
        stream.Read(out.data() + done, static_cast<uint32_t>(n) * sizeof(T));
        if (stream.failed())
            return false;
        done += n;
    }
    return true;
}

/// The text of the enum entry whose value is `value`, empty when none has it.
std::string enumText(IPlug* pin, int32_t value)
{
    const std::string list = WStringToUtf8(pin->getDefaultEnumList());
    // The first match wins when two entries share a value.
    for (const enum_entry2& entry : it_enum_list2(list))
    {
        if (entry.value == value)
            return entry.text;
    }
    return {};
}
} // namespace

// Sends the pin's new default to a running engine and then, independently of that, asks the
// container's views to redraw if the pin's flags call for it.
void CUG::OnPlugDefaultChange(IPlug* pin)
{
    const int32_t flags = pinFlags(pin);
    DocumentApplication* app = Application();
    // A wired input takes its value from the wire, so its default is not sent. Outputs flagged as
    // settable go out whether wired or not, and GUI pins never do.
    if (!pin->isUiPlug() &&
        ((flags & IO_FLAGS::SETTABLE_OUTPUT) || (pin->GetDirection() == DR_IN && !pin->HasActiveConnections())))
    {
        // The queue is null when there is no application or no queue to the engine; the change
        // then stays in the document only.
        if (vorn::hosting::interThreadQue* queue = app ? app->MessageQueToDspOrNull() : nullptr)
        {
            const std::wstring text = engineValue(*pin);
            const auto count = static_cast<int32_t>(text.size());
            // Four bytes for each character, plus 8 for the pin index and the character count that
            // precede the text: five characters give 28. The message header is not included, so
            // the check below adds it.
            const int64_t length = int64_t{4} * count + 8;
            // Half a record would corrupt every record after it: one that does not fit is dropped.
            if (length + vorn::hosting::queRecordHeaderLength <= queue->freeSpace())
            {
                vorn::hosting::my_msg_que_output_stream stream(*queue);
                stream << handle << kSetDefault << static_cast<int32_t>(length) << getRuntimePinIndex(pin, true)
                       << count;
                if (count > 0)
                    stream.Write(text.data(), static_cast<uint32_t>(count) * 4u);
                stream.Send();
            }
        }
    }
    if ((flags & IO_FLAGS::REDRAW_ON_CHANGE) && parent)
        parent->NotifyAllViews2(DocNotify::PinsChanged, this);
}

// Moves the hover probe to a pin, with -1 meaning none. An unconnected input is answered at once
// from its default, while a live pin gets its text later through OnDspMsg. Either way the
// application is told which engine pin to watch, and a runtime index of -1 means there is nothing
// to watch.
void CUG::setHoverScopePin(int pinIndex)
{
    hoverScopePin = pinIndex;
    int32_t target = handle;
    int32_t runtimeIndex = -1;
    std::string text;

    if (pinIndex != -1)
    {
        IPlug* pin = pinIndex < -1 ? nullptr : GetPlug(pinIndex);
        if (!pin)
        {
            text = "Invalid IDX";
        }
        else if (!pin->isUnusedSpare())
        {
            bool offline = false;
            CContainer* root = parent;
            // The offline state is looked up in the outermost container's patch manager, so climb
            // there first.
            while (root && root->parent)
                root = root->parent;
            if (CPatchManager* manager = root ? root->get_patch_manager() : nullptr)
            {
                if (PatchParameter_base* p = manager->GetHostGeneratedParameter(HC_PROCESSOR_OFFLINE, false, root, {}))
                    offline = p->GetValueInt(0) != 0;
            }
            const bool wired = pin->HasActiveConnections();
            // Only an output or a wired input carries a signal worth probing, and only while the
            // engine is not offline. The text stays empty here, which clears what the previous pin
            // showed.
            if (!offline && !pin->isUiPlug() && (pin->GetDirection() == DR_OUT || wired))
            {
                if (pin->isIoPlug())
                {
                    // An IO pin is followed to the pin at the far end, and the probe is set on
                    // that pin's module. If nothing is found there, the index stays -1.
                    if (IPlug* probed = pin->GetUltimateDest2(DR_IN); probed && probed->UG())
                    {
                        target = probed->UG()->handle;
                        runtimeIndex = probed->UG()->getRuntimePinIndex(probed, true);
                    }
                }
                else
                {
                    runtimeIndex = getRuntimePinIndex(pin, true);
                }
            }
            else if (pin->GetDirection() == DR_IN && !wired)
            {
                // An enum default is stored as a number, so it is shown as the matching entry's
                // text.
                if (pin->getDatatype() == DT_ENUM)
                    text = enumText(pin, StringToInt(pin->GetDefault(), 10));
                else
                    text = NiceFormatted(pin->GetDefault(), pin->getDatatype());
            }
        }
        if (parent)
        {
            // The record only points into the local string, so it is valid just for the duration
            // of the call.
            HoverScopeText record{handle, text.c_str()};
            parent->NotifyAllViews2(kHoverTextCode, &record);
        }
    }
    // Both handles are passed because they differ when an IO pin was followed: the first is the
    // module being probed, the second the module hovered over.
    if (DocumentApplication* app = Application())
        app->setHoverScopePin(target, handle, runtimeIndex);
}

// Handles CPU and hover reports and leaves every other message to the base class. A report whose
// payload is too short is dropped without notifying the views.
void CUG::OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload)
{
    if (id == kCpu)
    {
        cpu_accumulator::staticUpdate(cpuAccumulator, payload);
        if (parent)
            parent->NotifyAllViews2(kCpuCode, this);
        return;
    }
    if (id == kHoverValue)
    {
        int32_t value = 0;
        payload >> value;
        if (payload.failed())
            return;
        std::string text = std::to_string(value);
        // An enum pin shows the entry's text in place of the number, or nothing when no entry has
        // that value.
        IPlug* pin = GetPlug(hoverScopePin);
        if (pin && pin->getDatatype() == DT_ENUM)
            text = enumText(pin, value);
        if (parent)
        {
            HoverScopeText record{handle, text.c_str()};
            parent->NotifyAllViews2(kHoverTextCode, &record);
        }
        return;
    }
    if (id == kHoverText)
    {
        int32_t count = 0;
        payload >> count;
        std::vector<char> bytes;
        if (payload.failed() || !readBounded(payload, count, bytes))
            return;
        // The bytes arrive with a count and the record takes a C string, so a terminator is added;
        // a count of zero gives an empty string.
        bytes.push_back('\0');
        if (parent)
        {
            HoverScopeText record{handle, bytes.data()};
            parent->NotifyAllViews2(kHoverTextCode, &record);
        }
        return;
    }
    if (id == kHoverWave)
    {
        // Only the container's views show it: without one the samples are not even read.
        if (!parent)
            return;
        int32_t count = 0;
        payload >> count;
        std::vector<float> points;
        if (payload.failed() || !readBounded(payload, count, points))
            return;
        if (parent)
        {
            HoverScopeWave record{handle, &points};
            parent->NotifyAllViews2(kHoverWaveCode, &record);
        }
        return;
    }
    CDocOb::OnDspMsg(id, payload);
}

// Reacts to a change at the other end of a wire. A null pin has no flags, so the two cases that
// configure parameters return before they touch it.
void CUG::OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code)
{
    const int32_t flags = pinFlags(pin);
    switch (code)
    {
    case PinNotify::EnumListChanged:
    {
        if (!(flags & IO_FLAGS::AUTO_CONFIGURE_PARAMETER) || !other)
            return;
        for (auto& p : plugs())
        {
            if (!(p->description->GetFlags() & IO_FLAGS::PARAMETER))
                continue;
            CPatchManager* manager = parent ? get_patch_manager() : nullptr;
            PatchParameter_base* parameter = manager ? manager->GetParameter(this, p->getParameterId()) : nullptr;
            if (parameter && pin->getDatatype() == DT_ENUM)
            {
                const std::wstring list = other->getDefaultEnumList();
                // The size is in bytes and leaves out the terminator. Field 7 takes the enum list,
                // here and in doAutoConfigureParameter.
                parameter->SetValueRaw(7, list.data(), static_cast<int32_t>(list.size() * sizeof(wchar_t)), 0, -1);
                parameter->UpdateGui(0, 0);
            }
            return; // only the first parameter pin counts
        }
        return;
    }
    case PinNotify::GuiInputDisconnected:
        if (pin->isUiPlug())
            pin->OnUiDisconnect();
        return;
    case PinNotify::InputConnected:
    {
        if (!(flags & IO_FLAGS::AUTO_CONFIGURE_PARAMETER))
            return;
        // A connection to an IO pin counts only if its tied pin leads on to at least one
        // destination; otherwise there is nothing to copy settings from yet.
        if (other && other->isIoPlug())
        {
            auto* io = dynamic_cast<CPlugIO4*>(other);
            IPlug* tied = io ? io->tiedPlug : nullptr;
            if (!tied)
                return;
            it_plug_destinations reached(tied);
            reached.First();
            if (reached.IsDone())
                return;
        }
        IPlug* only = nullptr;
        int count = 0;
        it_plug_destinations destinations(pin);
        for (destinations.First(); !destinations.IsDone(); destinations.Next())
        {
            only = destinations.CurrentItem();
            ++count;
        }
        // Settings are copied only when the pin drives exactly one destination. With two or more
        // there is no single pin to take them from, so the parameter keeps what it has.
        if (count == 1)
            doAutoConfigureParameter(pin, only);
        return;
    }
    default: return;
    }
}

// Copies name, default, limits or list, and the program-change setting from the driven pin to the
// module's first parameter. Does nothing if the module has no described parameter or the target
// belongs to no module.
void CUG::doAutoConfigureParameter(IPlug* pin, IPlug* target)
{
    (void)pin;
    PatchParameter_base* parameter = getFirstPatchParam();
    const parameter_description* described = parameter ? moduleType->getParameterById(parameter->getId()) : nullptr;
    if (!described || !target || !target->UG())
        return;

    // Only a parameter the user has not touched is configured.
    const int32_t datatype = described->datatype;
    // Field 13 is compared with the described default. Both pass through uniformDefaultString
    // first, so they are compared in one common form.
    const RawView stored = parameter->GetValueImpl(13, 0, -1);
    const std::wstring currentDefault =
        uniformDefaultString(Utf8ToWstring(RawToUtf8B(datatype, stored.data(), stored.size())),
                             static_cast<EPlugDataType>(datatype));
    const std::wstring describedDefault =
        uniformDefaultString(described->defaultValue, static_cast<EPlugDataType>(datatype));
    if (parameter->getName() != described->name || currentDefault != describedDefault)
        return;

    // A pin "Pitch" on a module "Osc" gives "Osc Pitch". Since this normally differs from the
    // described name, the test above then stops a later connection from configuring the parameter
    // again.
    const std::wstring name = target->UG()->GetName() + L" " + target->getName();
    parameter->SetValueRaw(1, name.data(), static_cast<int32_t>(name.size() * sizeof(wchar_t)), 0, -1);
    parameter->setDefault(target->GetDefault());

    const auto setText = [parameter](int32_t field, const std::wstring& text) {
        parameter->SetValueRaw(field, text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)), 0, -1);
    };
    const auto setRange = [parameter, target](bool asInt) {
        const sRange range = target->GetDefaultRange();
        // Integer limits are cut toward zero, so 10.7 becomes 10. Field 6 takes the maximum and
        // field 5 the minimum, in the parameter's own type.
        if (asInt)
        {
            const auto hi = static_cast<int32_t>(range.maximum);
            const auto lo = static_cast<int32_t>(range.minimum);
            parameter->SetValueRaw(6, &hi, sizeof hi, 0, -1);
            parameter->SetValueRaw(5, &lo, sizeof lo, 0, -1);
        }
        else
        {
            const auto hi = static_cast<float>(range.maximum);
            const auto lo = static_cast<float>(range.minimum);
            parameter->SetValueRaw(6, &hi, sizeof hi, 0, -1);
            parameter->SetValueRaw(5, &lo, sizeof lo, 0, -1);
        }
    };
    switch (datatype)
    {
    case DT_ENUM: setText(7, target->getDefaultEnumList()); break;
    case DT_TEXT:
    case DT_STRING_UTF8: setText(8, target->getFileExt()); break;
    case DT_AUDIO:
    case DT_FLOAT: setRange(false); break;
    case DT_INT:
        // An integer parameter whose field 7 is text takes the target's list; any other takes its
        // range.
        if (parameter->GetDatatype(7) == DT_TEXT)
            setText(7, target->getDefaultEnumList());
        else
            setRange(true);
        break;
    default: break;
    }

    parameter->setIgnoreProgramChange((pinFlags(target) & IO_FLAGS::IGNORE_PATCH_CHANGE) != 0);
    // Runs after the default and the limits have been written, and the views are updated last.
    parameter->InitializePatchMemory(true, -1);
    parameter->UpdateGui(0, 0);
    parameter->UpdateGui(15, 0);
}

// Builds the choices for an "{AUTO}" enum pin from the names of the connected auto-duplicating
// pins, in pin order: "Kick" and "Snare" give "Kick,Snare". Any other pin gets its list back
// unchanged.
std::wstring CUG::CustomiseEnumList(IPlug* pin, std::wstring list)
{
    if (pin->getDatatype() != DT_ENUM || pin->isUiPlug() || !pin->description ||
        pin->description->GetEnumList() != L"{AUTO}")
        return list;
    std::wstring names;
    for (auto& p : plugs())
    {
        if (!p->autoDuplicate() || p->GetNumConnections() == 0)
            continue;
        if (!names.empty())
            names += L",";
        names += p->getName();
    }
    // With nothing connected the list still has one entry to show.
    return names.empty() ? L"<none>" : names;
}

std::vector<std::pair<bool, std::string>> CUG::GetPlugsText()
{
    std::vector<std::pair<bool, std::string>> result;
    result.reserve(plugs().size());
    // The flag is true for inputs, and the order is that of plugs().
    for (auto& p : plugs())
        result.emplace_back(p->GetDirection() == DR_IN, WStringToUtf8(p->getName()));
    return result;
}

std::wstring CUG::getPath()
{
    // Parents are collected from the innermost outward and then read in reverse, so "Gain" inside
    // "Filter" inside "Main" gives "/Main/Filter/Gain". A module without a parent gives "/Gain".
    std::vector<CContainer*> chain;
    for (CContainer* c = parent; c; c = c->parent)
        chain.push_back(c);
    std::wstring path;
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        path += L"/" + (*c)->GetName();
    return path + L"/" + GetName();
}
