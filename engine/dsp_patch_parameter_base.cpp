#include "engine/dsp_patch_parameter_base.h"

#include <algorithm>
#include <cstring>

#include <tinyxml.h>

#include "engine/DspPatchXml.h"
#include "engine/UPlug.h"
#include "foundation/EPlugDataType.h"
#include "registry/RawConversions.h"

namespace
{
// The pin datatype whose raw form a parameter class stores.
int32_t storedDatatype(int32_t classId) noexcept
{
    switch (classId)
    {
    case 19: return DT_STRING_UTF8;
    case 20: return DT_TEXT;
    case 21: return DT_INT;   // enum values are kept as int32
    case 22: return DT_FLOAT;
    case 23: return DT_BOOL;
    case 24: return DT_INT;
    case 28: return DT_BLOB;
    case 30: return DT_TEXT;
    default: return -1;
    }
}
} // namespace

dsp_patch_parameter_base::dsp_patch_parameter_base(int32_t classId) : classId_(classId), slots_(1) {}

dsp_patch_parameter_base::~dsp_patch_parameter_base() = default;

bool dsp_patch_parameter_base::isParameterClass(int32_t classId) noexcept
{
    return storedDatatype(classId) >= 0;
}

void dsp_patch_parameter_base::Initialize(TiXmlElement* element)
{
    const dsp_patch::ParameterElement read = dsp_patch::readParameter(element);
    moduleHandle_ = read.moduleHandle.value_or(moduleHandle_);
    moduleParamId_ = read.moduleParamId.value_or(moduleParamId_);
    hostIndex_ = read.hostIndex.value_or(hostIndex_);
    persistant_ = read.persistant.value_or(persistant_);
    ignoreProgramChange_ = read.ignoreProgramChange.value_or(ignoreProgramChange_);
    handle = read.handle;
    perVoice_ = read.isPolyphonic;
    gate_ = read.isPolyphonicGate;
    sdk2BackwardCompatibility_ = read.sdk2BackwardCompatibility;
    hostControl_ = read.hostControl;
    controllerId_ = read.midi;
    sysexText_ = read.midiSysex;

    slots_.assign(static_cast<size_t>(read.voiceCount), std::string{});
    for (size_t slot = 0; slot < read.slotValues.size(); ++slot)
        if (read.slotValues[slot])
            SetValueFromXml(*read.slotValues[slot], static_cast<int32_t>(slot), 0);
}

void dsp_patch_parameter_base::SetValueFromXml(const std::string& text, int32_t slot, int32_t patch)
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return;
    slots_[static_cast<size_t>(slot)] = ParseToRaw(storedDatatype(classId_), std::string_view(text));
}

RawView dsp_patch_parameter_base::GetValueRaw2(int32_t patch, int32_t slot) const noexcept
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return {};
    return RawView(slots_[static_cast<size_t>(slot)]);
}

bool dsp_patch_parameter_base::SetValueRaw2(RawView value, int32_t patch, int32_t slot)
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return false;
    std::string& stored = slots_[static_cast<size_t>(slot)];
    if (stored.size() == value.size() && (value.empty() || std::memcmp(stored.data(), value.data(), value.size()) == 0))
        return false;
    stored.assign(static_cast<const char*>(value.data()), value.size());
    return true;
}

void dsp_patch_parameter_base::ConnectPin2(UPlug* pin)
{
    if (pin && pin->Direction == DR_OUT)
        pins_.push_back(pin);
}
