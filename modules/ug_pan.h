#pragma once

// "Pan": places a mono input between a left and a right output under the Pan
// input, with a Volume on the VCA's decibel curve and one of three fade laws
// (equal intensity, sine equal power, square root). Static inputs cost nothing
// per sample and a static output sleeps after one block.

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"

class ug_pan : public ug_base
{
public:
    enum Pin : int
    {
        PN_INPUT = 0,
        PN_PAN,
        PN_LEFT_OUT,
        PN_RIGHT_OUT,
        PN_VOLUME,
        PN_FADE_LAW,
    };
    /// Entries of each law table: position j / 512, and a guard entry.
    static constexpr int lawSize = 514;

    ug_pan() = default;
    ~ug_pan() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Gains and routine for the inputs' values and states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds the law tables and "db Curve", selects the law table, then opens. // [render-host thread]
    void Open() override;
    /// True when pin 0 carries per-voice signals and pin 1 or pin 4 does too. // [thread that builds the graph]
    bool PPGetActiveFlag() override;

    /// Gets or creates both law tables, filled, under the Pan's own lock. // [thread that builds the graph]
    static void InitFadeTables(ug_base* module, ULookup*& sineTable, ULookup*& rootTable);
    /// The law table is the sine table for law 1, the square-root table otherwise. // [audio thread]
    void SetLookupTable() noexcept;
    /// Left and right gains for a static Pan value, before the volume. // [audio thread]
    void CalcFixedMultipliers(float pan) noexcept;
    /// The fade position 0.5 - pan held to [0, 1] (1 fully left); NaN gives 0. // [any thread]
    static float PositionOf(float pan) noexcept;
    /// The law table's interpolated value at a position in [0, 1]. // [audio thread]
    float LawGain(float position) const noexcept;

    void sub_process(int position, int count) noexcept;
    void sub_process_static(int position, int count) noexcept;
    void sub_process_pan(int position, int count) noexcept;
    void sub_process_pan_linear(int position, int count) noexcept;

    int16_t fadeLaw = 1;
    float leftGain = 0.0f;
    float rightGain = 0.0f;

protected:
    const float* lawTable = nullptr;
    ULookup* sineTable = nullptr;
    ULookup* rootTable = nullptr;
    ULookup* volumeTable = nullptr;
    float* inputBuffer = nullptr;
    float* panBuffer = nullptr;
    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;
    float* volumeBuffer = nullptr;

private:
    float VolumeGain(float volume) const noexcept;
    template <bool linear>
    void panFilter(int position, int count) noexcept;
};
