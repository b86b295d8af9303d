/*
 * Provides patch cable support: reading and writing the cable list as XML, two pass-through audio
 * modules that cables attach to, and a GUI part that reports list changes to its host.
 * Registration also hands the engine a reader that parses a stored list with PatchCables and
 * reduces it to the cable ends. The notifier splits its work in two: setPin records whether the
 * value really changed, and the notification that follows forwards the raw list only then.
 */
#include "modules/PatchPoints.h"

#include <algorithm>
#include <cstring>
#include <tinyxml2.h>

#include "engine/PatchCableList.h"
#include "registry/UgDatabase.h"
#include "sdk/IPatchCableHost.h"
#include "sdk/mvsdk_register.h"

namespace
{
const char* const patchPointsXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV Patch Point in" name="Patch Point&lt;-" category="Flow Control" graphicsApi="VornGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" isMinimised="true" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="0" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="MV Patch Point out" name="Patch Point-&gt;" category="Flow Control" graphicsApi="VornGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" isMinimised="true" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="1" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="MV PatchCableChangeNotifier" name="Patch Cable Notifier" category="Debug">
    <GUI>
      <Pin name="" datatype="blob" private="true" hostConnect="PatchCables" />
    </GUI>
  </Plugin>
</PluginList>
)XML";

// The engine connects the cables; the format is read here only.
std::vector<PatchCableEnds> readCableEnds(RawView value)
{
    std::vector<PatchCableEnds> ends;
    // The temporary list lives until the loop ends, because the range expression refers to a
    // member of it. Colour is dropped, as the connections do not depend on it.
    for (const MV2::PatchCable& cable : MV2::PatchCables(value).cables)
        ends.push_back({cable.fromModuleHandle, cable.toModuleHandle, cable.fromPin, cable.toPin});
    return ends;
}

bool registerPatchPoints()
{
    // One text describes all three plugins, so the classes are bound to it by id. The two patch
    // points share one class, since they differ only in which pin is shown as the cable point.
    RegisterPluginXml(patchPointsXml);
    const bool in = mvsdk::Register<PatchPoint>::withId(L"MV Patch Point in");
    const bool out = mvsdk::Register<PatchPoint>::withId(L"MV Patch Point out");
    const bool notifier = mvsdk::Register<PatchCableChangeNotifier>::withId(L"MV PatchCableChangeNotifier");
    setPatchCableListReader(&readCableEnds);
    return in && out && notifier;
}

// Runs during static initialisation; the link anchor below refers to it.
const bool registered = registerPatchPoints();

void readIntAttribute(const tinyxml2::XMLElement* element, const char* name, int32_t& value)
{
    int read = 0;
    // A missing or malformed attribute leaves the cable's default in place and does not reject the
    // cable.
    if (element->QueryIntAttribute(name, &read) == tinyxml2::XML_SUCCESS)
        value = read;
}
} // namespace

void mv_static_library_init_PatchPoints()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// MV2::PatchCables

MV2::PatchCables::PatchCables(RawView value)
{
    const char* bytes = static_cast<const char*>(value.data());
    if (!bytes || value.empty())
        return;
    // The value may or may not end in a zero byte, so the length stops at the first zero or at the
    // given size. The copy gives the parser the terminated string it needs.
    const std::string text(bytes, strnlen(bytes, value.size()));
    tinyxml2::XMLDocument document;
    // Text that does not parse yields an empty list, the same as an empty value.
    if (document.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = document.FirstChildElement("Cables");
    if (!root)
        return;
    // Elements before the first "Cable" are skipped; every one after it is a cable, whatever its name.
    for (const tinyxml2::XMLElement* element = root->FirstChildElement("Cable"); element;
         element = element->NextSiblingElement())
    {
        // Filled in place; the reference holds only until the next cable is appended, which may
        // move the vector's storage.
        PatchCable& cable = cables.emplace_back();
        readIntAttribute(element, "fm", cable.fromModuleHandle);
        readIntAttribute(element, "tm", cable.toModuleHandle);
        readIntAttribute(element, "fp", cable.fromPin);
        readIntAttribute(element, "tp", cable.toPin);
        readIntAttribute(element, "c", cable.colour);
    }
}

std::string MV2::PatchCables::Serialise() const
{
    tinyxml2::XMLDocument document;
    // Nodes made by the document are owned by it, so nothing here is freed by hand.
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("Cables");
    document.InsertEndChild(root);
    for (const PatchCable& cable : cables)
    {
        tinyxml2::XMLElement* element = document.NewElement("Cable");
        element->SetAttribute("fm", cable.fromModuleHandle);
        element->SetAttribute("tm", cable.toModuleHandle);
        element->SetAttribute("fp", cable.fromPin);
        element->SetAttribute("tp", cable.toPin);
        element->SetAttribute("c", cable.colour);
        root->InsertEndChild(element);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The stored value ends in a zero byte, counted in its length.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize()));
}

// ---------------------------------------------------------------------------
// PatchPoint

PatchPoint::PatchPoint()
{
    initializePin(0, pinInput);
    initializePin(1, pinOutput);
}

void PatchPoint::onSetPins() noexcept
{
    // The output takes over the input's streaming state at the same block position, so modules
    // after it see the change where it happened.
    pinOutput.setStreaming(pinInput.isStreaming(), getBlockPosition());
    setSubProcess<&PatchPoint::subProcess>();
}

void PatchPoint::subProcess(int sampleFrames) noexcept
{
    const float* in = pinInput.getBuffer();
    float* out = pinOutput.getBuffer();
    if (!in || !out || sampleFrames <= 0)
        return;
    // Both pointers mark the start of the block's buffer, so the offset applies to each; a call
    // may cover only part of the block.
    std::copy_n(in + blockPosition, sampleFrames, out + blockPosition);
}

// ---------------------------------------------------------------------------
// PatchCableChangeNotifier

PatchCableChangeNotifier::PatchCableChangeNotifier()
{
    initializePin(0, patchCableXml,
                  static_cast<void (vorn::IMpUserInterface2::*)()>(&PatchCableChangeNotifier::onSetPatchcableXml));
}

vorn::ReturnCode PatchCableChangeNotifier::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                                  const void* data)
{
    // Pin 0 is handled here because the base class does not tell this one whether the value
    // differed.
    if (pinId != 0)
        return MvGuiInvisibleBase::setPin(pinId, voice, size, data);
    // The host notifies after every value it delivers, equal ones included.
    if (patchCableXml.set(voice, size, data) != 0)
        changed_ = true;
    return vorn::ReturnCodes::Ok;
}

void PatchCableChangeNotifier::onSetPatchcableXml()
{
    if (!changed_)
        return;
    // Cleared before the host is looked up, so a change that finds no cable host is dropped and
    // not sent later.
    changed_ = false;
    IPatchCableHost* host = IPatchCableHost::of(uiHost.host2.get());
    if (host == nullptr)
        return;
    // Held by reference, so the host receives a pointer into the pin's own storage, without a copy
    // made here.
    const MpBlob& list = patchCableXml.getValue();
    host->OnPatchCablesUpdate(list.getData(), list.getSize());
}
