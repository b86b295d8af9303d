#pragma once

// The list converters: "Voltage To List" and "Voltage To List2" turn a signal
// of 0 to 10 V into the value of one item of a list, with hysteresis around
// each choice; "MV Int To List" turns an integer index into an item's value.
// The list is the enum list the serialised patch gives one of the pins.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_voltage_to_enum();

/// The item values of an enum list. A range list keeps only its bounds; a list text
/// that does not read (a range without its two bounds) is empty.
class EnumItemValues
{
public:
    /// Reads the list text. // [thread that builds the graph]
    void assign(const std::wstring& listText);
    /// Number of items. // [any thread]
    int32_t size() const noexcept { return range_ ? rangeCount_ : static_cast<int32_t>(values_.size()); }
    /// The value of item `index` (0 .. size - 1) as a pin carries it. // [any thread]
    int16_t at(int32_t index) const noexcept;

private:
    std::vector<int16_t> values_;
    bool range_ = false;
    int32_t rangeLow_ = 0;
    int32_t rangeCount_ = 0;
};

/// What the three converters share: the list from the patch and the value sent last.
class ug_list_converter : public ug_base
{
public:
    /// The output before anything was sent, so that the first result always goes out.
    static constexpr int16_t nothingSent = -32768;

    /// Set-up, then the list text of the last pin element that carries an "EnumList". // [thread that builds the graph]
    void Setup(IMvAudioMaster* master, TiXmlElement* element) override;
    /// A clone with the same list. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// Nothing sent yet. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;

    /// Sends item `index`'s value at `time` unless it is the one sent last; false when it was. // [audio thread]
    bool SendItem(int64_t time, int32_t index) noexcept;

    std::wstring listText;
    EnumItemValues items;
    int16_t output = 0;
};

class ug_voltage_to_enum : public ug_list_converter
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_LIST_OUT,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Limits that any ordinary input passes. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A streaming input is watched sample by sample; a static one is evaluated once. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Evaluates each sample that leaves the limits. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// The item for `v`; a new one is sent and the limits move around it. No number changes nothing. // [audio thread]
    void OnChange(int64_t time, float v) noexcept;
    /// The limits around the item at `index`. // [audio thread]
    virtual void CalcLimits(int32_t index) noexcept;

    float lower = 1e8f;
    float upper = 1e8f;

protected:
    float* inputBuffer = nullptr;
};

/// "Voltage To List2": limits on the same grid as the choice.
class ug_voltage_to_enum2 : public ug_voltage_to_enum
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void CalcLimits(int32_t index) noexcept override;
};

class ug_int_to_enum : public ug_list_converter
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_LIST_OUT,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sleeps; the input's events drive it. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Sends the item the input names, held to the list. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    int32_t input = 0;
};
