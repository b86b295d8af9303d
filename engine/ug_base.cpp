// Module base: set-up, pins, cloning, GUI messages and diagnostics.

#include "engine/ug_base.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <tinyxml.h>
#include <typeinfo>

#include "engine/CUGLookupList.h"
#include "engine/EngineMessages.h"
#include "engine/EngineModuleServicesInstall.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MvAudioMaster.h"
#include "engine/ParameterHookup.h"
#include "engine/PinDefaultSlots.h"
#include "engine/QueuePayload.h"
#include "engine/UgDebugInfo.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "registry/InterfaceObject.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t setDefaultMessageId = id_to_long("setd");

bool isGuiOrAutoDuplicate(const InterfaceObject& description)
{
    return (description.GetFlags() & (IO_FLAGS::UI_PLUG | IO_FLAGS::AUTO_DUPLICATE)) != 0;
}

/// The UTF-8 bytes of one character (U+FFFD for a surrogate or a value past U+10FFFF); their count.
size_t encodeUtf8(int32_t character, char* out) noexcept
{
    // As unsigned, a negative character becomes a huge value, so the one upper-bound test turns it
    // into U+FFFD too.
    auto c = static_cast<uint32_t>(character);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80)
    {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC, and the replacement U+FFFD
        // becomes EF BF BD.
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}
} // namespace

ug_base::ug_base() noexcept
{
    // The module database reaches modules only through these.
    installEngineModuleServices();
}

ug_base::~ug_base()
{
    // Only the pins are owned; the clones linked through m_next_clone are left alone.
    for (UPlug* pin : plugs)
        delete pin;
}

// ---------------------------------------------------------------------------
// Set-up

void ug_base::Setup(IMvAudioMaster* master, TiXmlElement* element)
{
    // Stored before any pin is made, because TieToPatchPin looks up the partner module through it.
    audioMaster = master;
    int id = 0;
    if (element && element->QueryIntAttribute("Id", &id) == TIXML_SUCCESS && master)
        master->RegisterDspMsgHandle(this, id);

    // Described pins go first: AddPlug numbers by position, so they take the lowest indices and
    // the pins declared in the patch follow them.
    AddFixedPlugs();
    BuildHelperModule();

    // Defaults for pins known only by index are collected here and applied after the loop. An
    // entry may therefore name a pin that a later element creates, and the audio pins have their
    // buffers by then.
    std::vector<std::pair<int, std::string>> defaults;
    if (TiXmlElement* pins = element ? element->FirstChildElement("Plugs") : nullptr)
    {
        for (TiXmlElement* pin = pins->FirstChildElement(); pin; pin = pin->NextSiblingElement())
            SetupPlugFromElement(pin, defaults);
    }

    SetupDynamicPlugs();

    if (parent_container)
    {
        for (const auto& [index, text] : defaults)
        {
            // An index without a pin is passed over; the remaining defaults still apply.
            if (UPlug* pin = GetPlug(index))
                pin->SetDefault(text.c_str());
        }
    }

    // Needs the finished pin list, since it finds its pins by index.
    HookUpParameters();

    int debugger = 0;
    if (element && element->QueryIntAttribute("Debugger", &debugger) == TIXML_SUCCESS)
        AttachDebugger();
}

void ug_base::SetupPlugFromElement(TiXmlElement* element, std::vector<std::pair<int, std::string>>& defaults)
{
    int direction = 0;
    // An element with a Direction declares a new pin. One without it refers to what the
    // description already declares: it may duplicate a pin (AutoCopy), give a default to an
    // existing one (Idx), or both.
    if (element->QueryIntAttribute("Direction", &direction) == TIXML_SUCCESS)
    {
        // A pin of no valid datatype keeps its place in the numbering but never carries anything.
        int datatype = -1;
        element->QueryIntAttribute("Datatype", &datatype);
        auto* pin = new UPlug(this, direction == DR_OUT ? DR_OUT : DR_IN, static_cast<EPlugDataType>(datatype));
        // Set before AddPlug, which would replace a value of -1 with the pin's own index.
        pin->descriptionIndex = 0;
        AddPlug(pin);

        // The pin is at hand, so its default is set at once instead of going through the list of
        // indexed defaults.
        if (const char* text = element->Attribute("Default"); text && parent_container)
            pin->SetDefault(text);

        if (flags & UgFlags::TIED_PINS)
        {
            TieToPatchPin(element, pin);
        }
        else
        {
            bool cv = false;
            element->QueryBoolAttribute("CV", &cv);
            if (cv)
                pin->flags |= PF::CONTROL_VOLTAGE;
        }
        return;
    }

    // Only auto-duplicating pins are copied: any other registered description was bound
    // to the members of the module built at registration, which is gone.
    int autoCopy = 0;
    if (element->QueryIntAttribute("AutoCopy", &autoCopy) == TIXML_SUCCESS && moduleType)
    {
        InterfaceObject* description = moduleType->getPinDescriptionById(autoCopy);
        if (description && (description->GetFlags() & IO_FLAGS::AUTO_DUPLICATE))
        {
            auto* pin = new UPlug(this, *description);
            // Both targets are cleared because several copies can come from one description and
            // would share them. Open writes a sample pointer through every non-null
            // bufferVariable, so a leftover one would be written to.
            pin->valueVariable = nullptr;
            pin->bufferVariable = nullptr;
            AddPlug(pin);
        }
    }
    if (const char* text = element->Attribute("Default"))
    {
        // Without an Idx attribute the default goes to pin 0.
        int index = 0;
        element->QueryIntAttribute("Idx", &index);
        defaults.emplace_back(index, text);
    }
}

void ug_base::TieToPatchPin(TiXmlElement* element, UPlug* pin)
{
    // An absent attribute leaves its -1; for the pin index, GetPlug turns that into null and no
    // tie is made.
    int tiedHandle = -1;
    int index = -1;
    element->QueryIntAttribute("TiedTo", &tiedHandle);
    element->QueryIntAttribute("TiedToPinIdx", &index);
    if (!audioMaster)
        return;
    // A handle or index the patch does not hold leaves the pin untied.
    auto* other = dynamic_cast<ug_base*>(audioMaster->HandleToObject(tiedHandle));
    if (UPlug* partner = other ? other->GetPlug(index) : nullptr)
        UPlug::Tie(pin, partner);
}

void ug_base::AddFixedPlugs()
{
    if (!moduleType)
        return;
    if (moduleType->flags & CF_FLAGS::PINS_IN_CODE)
    {
        // The descriptions come from this very instance, so the variables they name can be its own
        // members. That is why this branch, unlike the one below, needs no assignPlugVariable.
        SafeInterfaceObjectArray descriptions;
        ListInterface2(descriptions);
        for (size_t i = 0; i < descriptions.size(); ++i)
        {
            InterfaceObject* description = descriptions[i];
            if (!description || isGuiOrAutoDuplicate(*description))
                continue;
            // The place in the list counts skipped entries too. If entry 1 is a GUI pin, entry 2
            // becomes pin 1 but keeps descriptionIndex 2, so the two numbers must not be
            // interchanged.
            auto* pin = new UPlug(this, *description);
            // The database numbers code-declared pins by their place in the list.
            if (pin->descriptionIndex < 0)
                pin->descriptionIndex = static_cast<int32_t>(i);
            AddPlug(pin);
        }
        return;
    }
    for (const auto& [pinId, description] : moduleType->dspPins)
    {
        if (!description || isGuiOrAutoDuplicate(*description))
            continue;
        // These descriptions belong to the module type and serve all its instances, so each
        // instance binds its own variables by pin id.
        auto* pin = new UPlug(this, *description);
        assignPlugVariable(pinId, pin);
        AddPlug(pin);
    }
}

void ug_base::AddPlug(UPlug* pin)
{
    // A pin's index is its position in plugs. Pins are therefore only appended; removing or
    // reordering them would break the stored indices and everything that finds a pin through
    // GetPlug.
    pin->PlugIndex = static_cast<int16_t>(plugs.size());
    if (pin->descriptionIndex == -1)
        pin->descriptionIndex = pin->PlugIndex;
    plugs.push_back(pin);
}

void ug_base::AddPlugs(ug_base* prototype)
{
    // Starts at the number of pins already here: with 3 fixed pins and a prototype of 5, only pins
    // 3 and 4 are copied. This relies on the first pins of both modules matching one to one.
    for (size_t i = plugs.size(); i < prototype->plugs.size(); ++i)
        AddPlug(new UPlug(this, prototype->plugs[i]));
}

void ug_base::SetupDynamicPlugs()
{
    for (UPlug* pin : plugs)
    {
        if (pin->DataType == DT_AUDIO)
            pin->CreateBuffer();
    }
}

void ug_base::SetupDynamicPlugs2()
{
    for (UPlug* pin : plugs)
        pin->CreateBuffer();
}

void ug_base::SetupWithoutCug()
{
    if (!parent_container)
        return;
    // A helper has no patch element to read from, so its surroundings come from the parent
    // container. The handle is requested before HookUpParameters, which passes it on with every
    // parameter pin.
    cpuParent = parent_container;
    audioMaster = parent_container->AudioMaster();
    if (audioMaster)
        audioMaster->AssignTemporaryHandle(this);
    patch_control_container = parent_container->patch_control_container;

    AddFixedPlugs();
    SetupDynamicPlugs();
    HookUpParameters();
}

void ug_base::HookUpParameters()
{
    if (!moduleType || !parent_container)
        return;
    int index = 0;
    for (const auto& [pinId, description] : moduleType->dspPins)
    {
        // GUI-side descriptions are passed over without advancing the index, because AddFixedPlugs
        // makes no pin for them.
        if (!description || (description->GetFlags() & IO_FLAGS::UI_PLUG))
            continue;
        UPlug* pin = GetPlug(index++);
        if (!pin)
            continue;
        const int32_t described = description->GetFlags();
        // Tested first, so a description with both bits counts as a host control. In both cases
        // the direction decides the partner: an output reports to the parameter watcher, an input
        // receives its values. Where the container returns no watcher or setter of the expected
        // interface, the pin stays unconnected.
        if (described & IO_FLAGS::HOST_CONTROL)
        {
            if (pin->Direction == DR_OUT)
            {
                if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(parent_container->GetParameterWatcher()))
                    watcher->CreatePlug(description->getHostConnect(), pin);
            }
            else
            {
                parent_container->ConnectHostControl(description->getHostConnect(), pin);
            }
        }
        else if (described & IO_FLAGS::PARAMETER)
        {
            if (pin->Direction == DR_OUT)
            {
                if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(parent_container->GetParameterWatcher()))
                    watcher->CreateParameterPlug(handle, description->getParameterId(), pin);
            }
            else
            {
                if (auto* setter = dynamic_cast<IPatchParameterSetter*>(parent_container->GetParameterSetter()))
                    setter->ConnectParameter(handle, description->getParameterId(), pin);
            }
        }
    }
}

void ug_base::ListPin(std::vector<InterfaceObject*>& list, void* variable, const wchar_t* name, EDirection direction,
                      EPlugDataType datatype, const wchar_t* defaultText, const wchar_t* metadata, int pinFlags,
                      const wchar_t* comment, float** bufferVariable)
{
    // Editor descriptions, so that the document's pins of code-registered kinds get a description chain.
    list.push_back(new_InterfaceObjectA(variable, name, direction, datatype, defaultText, metadata, pinFlags,
                                        comment ? comment : L"", bufferVariable));
}

UPlug* ug_base::GetPlug(const std::wstring& name)
{
    // Builds the whole list of descriptions anew on each call, so this belongs to graph building,
    // not processing. A module whose ListInterface2 declares nothing finds no pin by name.
    SafeInterfaceObjectArray descriptions;
    ListInterface2(descriptions);
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        if (descriptions[i] && descriptions[i]->GetName() == name)
            return GetPlug(static_cast<int>(i));
    }
    return nullptr;
}

UPlug* ug_base::GetPlug(int index) const noexcept
{
    // The sign is tested before the cast to size_t. Callers count on null for -1, as TieToPatchPin
    // does.
    return index >= 0 && static_cast<size_t>(index) < plugs.size() ? plugs[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// Cloning and copying

ug_base* ug_base::Clone(CUGLookupList& /*list*/)
{
    ug_base* clone = Create();
    if (clone)
        SetupClone(clone);
    return clone;
}

ug_base* ug_base::Copy(IMvAudioMaster* master, CUGLookupList& list)
{
    ug_base* copy = Clone(list);
    if (copy)
    {
        // Replaces the master that SetupClone took over from the original.
        copy->audioMaster = master;
        // The first entry for a module stays: neither a second copy nor an entry made by an
        // override of Clone is overwritten.
        if (!list.Contains(this))
            list.Add(this, copy);
    }
    return copy;
}

void ug_base::SetupClone(ug_base* clone)
{
    // The new clone goes to the end of the chain, so the existing links stay intact and
    // AttachDebugger reaches it from the prototype.
    ug_base* last = this;
    while (last->m_next_clone)
        last = last->m_next_clone;
    last->m_next_clone = clone;
    clone->m_clone_of = this;

    // Copied before the pins are made: AddFixedPlugs reads moduleType and would create nothing
    // without it.
    clone->handle = handle;
    clone->latencySamples = latencySamples;
    clone->cpuParent = cpuParent;
    clone->moduleType = moduleType;
    clone->parent_container = parent_container;
    clone->patch_control_container = patch_control_container;
    clone->audioMaster = audioMaster;

    // Described pins are built afresh so that they bind to the clone's own members; AddPlugs then
    // copies those that only the prototype has, such as pins declared in the patch. The buffers
    // come last, when the list is complete.
    clone->AddFixedPlugs();
    clone->AddPlugs(this);
    clone->SetupDynamicPlugs();

    // Suspended and open describe the running prototype, not the clone, which gets its open flag
    // from its own Open.
    clone->flags = flags & ~(UgFlags::SUSPENDED | UgFlags::OPEN);

    if (debugInfo)
        clone->debugInfo = std::make_unique<UgDebugInfo>(clone);
}

// ---------------------------------------------------------------------------
// Life cycle

void ug_base::Open()
{
    ResetStaticOutput();
    if (audioMaster)
        audioMaster->InsertBlockDev(this);
    for (UPlug* pin : plugs)
    {
        // Bound at opening and not when the pin is made, because connecting and bypassing can
        // still change which buffer a pin uses while the graph is built.
        if (pin->bufferVariable)
            *pin->bufferVariable = pin->GetSamplePtr();
    }
    flags |= UgFlags::OPEN;
    AddEvent(MorvalentEvent::Allocate(0, MvEventType::GraphStart));
}

void ug_base::Close()
{
    // Nothing else is undone: pins, buffers and bound variables stay as they are.
    flags &= ~UgFlags::OPEN;
}

MvAudioMaster* ug_base::AudioMaster2() const noexcept
{
    // An oversampler is the master of what it holds and a module of its own master.
    IMvAudioMaster* master = audioMaster;
    while (const auto* oversampler = dynamic_cast<const ug_base*>(master))
        master = oversampler->audioMaster;
    // A null master ends the loop at once and comes out as null here, as does a master of another
    // class.
    return dynamic_cast<MvAudioMaster*>(master);
}

IDspPatchManager* ug_base::get_patch_manager()
{
    return parent_container ? parent_container->get_patch_manager() : nullptr;
}

// ---------------------------------------------------------------------------
// GUI messages

void ug_base::OnUiMsg(int32_t msgId, vorn::hosting::my_input_stream& payload)
{
    // A suspended module is not woken, but it still handles the message below.
    if (sleeping && (flags & UgFlags::SUSPENDED) == 0)
        Wake();
    OnUiNotify2(msgId, payload);
}

void ug_base::OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload)
{
    if (msgId != setDefaultMessageId)
        return;

    // The payload holds the pin index, the character count and then one 32-bit value per
    // character. Everything is read and checked before the pin is touched, so a short or malformed
    // message leaves the old default in place.
    int32_t pinIndex = -1;
    int32_t characters = -1;
    payload >> pinIndex >> characters;
    if (payload.failed() || characters < 0)
        return;
    // Each character takes 4 bytes, so 40 bytes left allow at most 10. Dividing the bytes avoids
    // the overflow that multiplying a large count could cause. A negative result skips this test,
    // and the failed read in the loop then ends the work.
    const int32_t left = PayloadBytesLeft(payload);
    if (left >= 0 && characters > left / 4)
        return;
    // As unsigned, -1 becomes 4294967295, so one comparison rejects negative and too large
    // indices.
    if (static_cast<uint32_t>(pinIndex) >= plugs.size())
        return;

    // Into a buffer on the stack, so that the audio thread does not allocate for an ordinary default;
    // only a text longer than a kept edit takes the heap. (A thread_local buffer would have the
    // plug-in runtime's loader allocate the library's TLS block on the host's thread.)
    char utf8[PinDefaultSlots::textBytes + 1];
    std::string longText;
    size_t length = 0;
    bool fits = true;
    for (int32_t i = 0; i < characters; ++i)
    {
        int32_t character = 0;
        payload >> character;
        if (payload.failed())
            return;
        char encoded[4];
        const size_t count = encodeUtf8(character, encoded);
        // A text of exactly textBytes bytes still fits, as the buffer has one more byte for the
        // terminator. The first character beyond that moves the bytes so far to the heap, and from
        // then on everything is appended there; fits never turns true again.
        if (fits && length + count > PinDefaultSlots::textBytes)
        {
            fits = false;
            try
            {
                longText.assign(utf8, length);
            }
            catch (...)
            {
                return; // out of memory: the default stays
            }
        }
        if (fits)
        {
            std::memcpy(utf8 + length, encoded, count);
            length += count;
        }
        else
        {
            try
            {
                longText.append(encoded, count);
            }
            catch (...)
            {
                return;
            }
        }
    }
    const char* text = utf8;
    if (fits)
        utf8[length] = '\0';
    else
    {
        text = longText.c_str();
        length = longText.size();
    }

    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    // The key holds the handle above the low 32 bits and the pin index in them: handle 5, pin 3
    // gives 5 × 4294967296 + 3 = 21474836483. Multiplying, unlike shifting, is also well defined
    // for a negative handle in older language standards. The index was checked above, so it cannot
    // disturb the upper half.
    if (shell)
        shell->storePinDefault(static_cast<int64_t>(handle) * (int64_t{1} << 32) + pinIndex,
                               std::string_view(text, length));
    plugs[static_cast<size_t>(pinIndex)]->SetDefault2(text);
}

// ---------------------------------------------------------------------------
// Diagnostics

void ug_base::AttachDebugger()
{
    // Walks forward from this module only, so it has to start at the prototype to reach the whole
    // chain.
    for (ug_base* module = this; module; module = module->m_next_clone)
        module->debugInfo = std::make_unique<UgDebugInfo>(module);
}

std::wstring ug_base::DebugModuleName(bool withHandle) const
{
    std::wstring name;
    if (moduleType)
    {
        name = moduleType->name.empty() ? moduleType->id : moduleType->name;
    }
    else
    {
        // Through the reference, typeid names the most derived class and not ug_base.
        const char* mangled = typeid(*this).name();
        int status = 0;
        // The demangled text is allocated with malloc, hence free as the deleter. The pointer must
        // outlive className, which only views its characters.
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                         std::free);
        std::string_view className = status == 0 && demangled ? demangled.get() : mangled;
        if (className.substr(0, 6) == "class ")
            className.remove_prefix(6);
        name = Utf8ToWstring(className);
    }
    if (withHandle)
        name += L"[" + IntToString(handle) + L"]";
    return name;
}

std::wstring ug_base::GetFullPath() const
{
    std::wstring path = DebugModuleName(false);
    // Names are put in front while walking outwards, which gives outer/inner/module. The limit of
    // 256 levels ends the walk even if the parent links formed a ring.
    int depth = 0;
    for (const ug_container* container = parent_container; container && depth < 256;
         container = container->parent_container, ++depth)
        path = container->DebugModuleName(false) + L"/" + path;
    return path;
}

void ug_base::message(const std::wstring& text, int messageFlags)
{
    // Without a master or a shell there is no queue to post to, and the text is dropped.
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (!shell)
        return;
    const std::wstring name = DebugModuleName(false);
    PostMessageBox(shell->MessageQueToGui(), {name, L" : ", text}, messageFlags);
}
