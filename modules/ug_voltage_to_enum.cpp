/*
 * Maps a signal or an integer to an item of an enum list and sends that item's value when it
 * differs from the last one sent. Setup parses the list text into items, clones copy the result,
 * and Open forgets the last value. The signal converters scan samples against a lower and an upper
 * limit and work out an item only when a sample falls outside; sending a new value moves the
 * limits through the virtual CalcLimits. The integer converter has no limits and acts on input
 * events alone. Both paths end in SendItem, which needs an index inside the list.
 */
#include "modules/ug_voltage_to_enum.h"

#include <algorithm>
#include <cmath>

#include <tinyxml.h>

#include "engine/UPlug.h"
#include "foundation/conversion.h"
#include "foundation/it_enum_list.h"
#include "registry/UgDatabase.h"

namespace
{
// Returns a value so that it can initialise the constant below, which makes the registrations run
// during static initialisation.
bool registerAll()
{
    ModuleFactory_RegisterModule(L"Voltage To List", 499, 144, nullptr, &ug_voltage_to_enum::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Voltage To List2", 487, 299, nullptr, &ug_voltage_to_enum2::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"MV Int To List", 135, 299, nullptr, &ug_int_to_enum::CreateObject, 0x100);
    return true;
}

const bool registered = registerAll();

constexpr float beyond = 1e8f; // a limit no ordinary signal reaches
} // namespace

void mv_static_library_init_ug_voltage_to_enum()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// EnumItemValues

void EnumItemValues::assign(const std::wstring& listText)
{
    values_.clear();
    range_ = false;
    rangeLow_ = 0;
    rangeCount_ = 0;
    it_enum_list it(listText);
    if (it.IsRange())
    {
        // A range of millions of items is kept as its bounds, not item by item.
        if (listText.find(L',') == std::wstring::npos)
            return;
        range_ = true;
        rangeLow_ = it.RangeLo();
        rangeCount_ = it.size();
        return;
    }
    // A negative size would turn into a huge size_t, hence the floor at 0.
    values_.reserve(static_cast<size_t>(std::max(0, it.size())));
    for (it.First(); !it.IsDone(); it.Next())
        values_.push_back(static_cast<int16_t>(it.CurrentItem()->value));
}

int16_t EnumItemValues::at(int32_t index) const noexcept
{
    // Added in 64 bits so that the sum cannot overflow before it is narrowed; a low bound of -5
    // and index 3 give -2.
    if (range_)
        return static_cast<int16_t>(static_cast<int64_t>(rangeLow_) + index);
    return values_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// ug_list_converter

void ug_list_converter::Setup(IMvAudioMaster* master, TiXmlElement* element)
{
    ug_base::Setup(master, element);
    if (TiXmlElement* pins = element ? element->FirstChildElement("Plugs") : nullptr)
    {
        for (TiXmlElement* pin = pins->FirstChildElement(); pin; pin = pin->NextSiblingElement())
        {
            if (const char* text = pin->Attribute("EnumList"))
                listText = Utf8ToWstring(text);
        }
    }
    items.assign(listText);
}

ug_base* ug_list_converter::Clone(CUGLookupList& list)
{
    auto* clone = static_cast<ug_list_converter*>(ug_base::Clone(list));
    if (clone)
    {
        clone->listText = listText;
        clone->items = items;
    }
    return clone;
}

void ug_list_converter::Open()
{
    ug_base::Open();
    output = nothingSent;
}

bool ug_list_converter::SendItem(int64_t time, int32_t index) noexcept
{
    // The index is not checked here or in at, so callers turn away an empty list and clamp to 0 ..
    // size - 1 first.
    const int16_t value = items.at(index);
    if (value == output)
        return false;
    // Stored before sending, because "List Out" is bound to this variable and the send call is
    // given only the time and the pin.
    output = value;
    if (UPlug* out = GetPlug(1))
        SendPinsCurrentValue(time, out);
    return true;
}

// ---------------------------------------------------------------------------
// Voltage To List

ug_base* ug_voltage_to_enum::CreateObject()
{
    return new ug_voltage_to_enum;
}

ug_base* ug_voltage_to_enum::Create()
{
    return new ug_voltage_to_enum;
}

void ug_voltage_to_enum::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal in", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"Input signal", &inputBuffer);
    ListPin(pins, &output, L"List Out", DR_OUT, DT_ENUM, L"0");
}

void ug_voltage_to_enum::Open()
{
    ug_list_converter::Open();
    // An ordinary sample lies below a lower limit of 1e8, so the first one is evaluated, and
    // sending its item sets the real limits.
    lower = beyond;
    upper = beyond;
}

void ug_voltage_to_enum::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (pin->getPlugIndex() != PN_SIGNAL_IN)
        return;
    if (state == ST_RUN)
    {
        SetProcessFunction(&ug_voltage_to_enum::sub_process);
        return;
    }
    OnChange(time, pin->getValue());
    SetProcessFunction(&ug_base::process_sleep);
}

void ug_voltage_to_enum::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    for (int i = 0; i < sampleFrames; ++i)
    {
        const float v = in[i];
        // NaN fails both comparisons and is passed over.
        if (v < lower || v > upper)
            OnChange(sampleClock + i, v);
    }
}

void ug_voltage_to_enum::OnChange(int64_t time, float v) noexcept
{
    const int32_t count = items.size();
    if (count <= 0 || std::isnan(v))
        return;
    // Held as a float first: a huge or infinite input must not overflow the conversion.
    const float last = static_cast<float>(count - 1);
    // Adding 0.5 before the floor rounds to the nearest item: with 5 items, 0.6 gives 4 * 0.6 +
    // 0.5 = 2.9, so index 2. The clamp gives inputs below 0 the first item and inputs above 1 the
    // last.
    const float position = std::clamp(std::floor(last * v + 0.5f), 0.0f, last);
    // The float of count - 1 may round up past the int range (a range list of 2^31 items).
    const int32_t index = position >= last ? count - 1 : static_cast<int32_t>(position);
    if (SendItem(time, index))
        CalcLimits(index);
}

void ug_voltage_to_enum::CalcLimits(int32_t index) noexcept
{
    const int32_t count = items.size();
    const float d = 1.0f / static_cast<float>(std::max(1, count));
    const float at = static_cast<float>(index);
    // The grid here is 1 / count, while OnChange spaces items by 1 / (count - 1). With 5 items,
    // index 2 gets 0.4 - 0.067 = 0.333 and 0.6 + 0.067 = 0.667. The end items are open outwards,
    // so overshoot is not evaluated again.
    lower = index == 0 ? -beyond : at * d - d / 3.0f;
    upper = index >= count - 1 ? beyond : (at + 1.0f) * d + d / 3.0f;
}

// ---------------------------------------------------------------------------
// Voltage To List2

ug_base* ug_voltage_to_enum2::CreateObject()
{
    return new ug_voltage_to_enum2;
}

ug_base* ug_voltage_to_enum2::Create()
{
    return new ug_voltage_to_enum2;
}

void ug_voltage_to_enum2::CalcLimits(int32_t index) noexcept
{
    const int32_t count = items.size();
    lower = -beyond;
    upper = beyond;
    // A single item would make the divisor below 0; its limits stay open on both sides.
    if (count < 2)
        return;
    const int32_t last = count - 1;
    const float d = 1.0f / static_cast<float>(last);
    const float at = static_cast<float>(index);
    // Each limit lies a sixth of a step beyond the point where OnChange switches items. With 5
    // items, index 2 is chosen from 0.375 to 0.625 but held from 0.333 to 0.667, so noise at a
    // boundary does not flip the output.
    if (index > 0)
        lower = (at - 1.0f) * d + d / 3.0f;
    if (index < last)
        upper = (at + 1.0f) * d - d / 3.0f;
}

// ---------------------------------------------------------------------------
// MV Int To List

ug_base* ug_int_to_enum::CreateObject()
{
    return new ug_int_to_enum;
}

ug_base* ug_int_to_enum::Create()
{
    return new ug_int_to_enum;
}

void ug_int_to_enum::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &input, L"Signal in", DR_IN, DT_INT, L"0");
    ListPin(pins, &output, L"List Out", DR_OUT, DT_ENUM, L"0");
}

void ug_int_to_enum::Open()
{
    ug_list_converter::Open();
    SetProcessFunction(&ug_base::process_sleep);
}

void ug_int_to_enum::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() != PN_SIGNAL_IN)
        return;
    const int32_t count = items.size();
    // For an empty list the upper bound would be -1, below the lower one, which std::clamp does
    // not allow. With 4 items, -2 selects item 0 and 9 selects item 3.
    if (count > 0)
        SendItem(time, std::clamp(input, 0, count - 1));
    SetProcessFunction(&ug_base::process_sleep);
}
