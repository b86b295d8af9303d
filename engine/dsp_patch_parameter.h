/*
 * Converts between normalised automation and typed values, with compile-time branches choosing the
 * conversion for each value type and metadata kind. Host and MIDI input enters through
 * vst_automate, which converts it and passes the raw bytes to vst_automate2 in the base;
 * setValueNormalised writes slot 0 and reports the change itself. Text and blob parameters take no
 * part in this: they read as 0 and ignore normalised writes. Metadata reaches the inherited M
 * either from a stream record or from the attributes of the patch element.
 */
#pragma once

// The typed parameters: a value type paired with its metadata kind. The value
// type decides how normalised automation maps to a value and what a "meta"
// record carries.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "engine/ParameterMetadata.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/QueuePayload.h"
#include "foundation/MpBlob.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "registry/RawConversions.h"

template <class T, class M>
class dsp_patch_parameter final : public dsp_patch_parameter_base, public M
{
public:
    /// [thread that builds the graph]
    explicit dsp_patch_parameter(int32_t classId) : dsp_patch_parameter_base(classId) {}

    // For these types sizeof would measure the object and not its text or bytes, so typeSize
    // reports 0 and the base selects variable-size storage.
    static constexpr bool variable = std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring> ||
                                     std::is_same_v<T, MpBlob>;
    static constexpr bool isEnum = std::is_same_v<M, MetaData_enum>;
    static constexpr bool isRanged = std::is_same_v<M, MetaData_ranged<float>> || std::is_same_v<M, MetaData_int>;

    bool typeIsVariableSize() const noexcept override { return variable; }
    int32_t typeSize() const noexcept override
    {
        if constexpr (variable)
            return 0;
        else
            return static_cast<int32_t>(sizeof(T));
    }
    int32_t dataType() const noexcept override
    {
        // An int32 gives 9 whether it holds an enum or a plain integer, while bool and UTF-8
        // string parameters fall through to -1.
        if constexpr (std::is_same_v<M, MetaData_filename>)
            return 1;
        else if constexpr (std::is_same_v<T, int32_t>)
            return 9;
        else if constexpr (std::is_same_v<T, float>)
            return 6;
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 10;
        else if constexpr (std::is_same_v<T, std::wstring>)
            return 1;
        else
            return -1;
    }

    float GetValueNormalised(int32_t slot) const noexcept override
    {
        if constexpr (variable)
        {
            (void)slot;
            return 0.0f;
        }
        else
        {
            const T value = valueOf(slot);
            if constexpr (isEnum)
                return M::NormalisedFromValue(value);
            else if constexpr (isRanged)
                return M::NormalisedFromValue(value);
            else
                return MetaData_none::NormalisedFromValue(value);
        }
    }

    void vst_automate(int64_t timestamp, int32_t slot, float normalised, int32_t flags) noexcept override
    {
        // Bit 0 marks the host; MIDI input arrives with it clear and still gets through while the
        // control is held.
        if (isGrabbed() && (flags & 1))
            return; // the user holds the control; the host waits
        if constexpr (!variable)
        {
            T value{};
            // An enum conversion can fail, and the slot then keeps the value it holds.
            if (!fromNormalised(normalised, (flags & 1) == 0, value))
                return;
            vst_automate2(timestamp, slot, RawView(&value, sizeof value), flags);
        }
        else
        {
            (void)timestamp;
            (void)slot;
            (void)normalised;
        }
    }

    void setValueNormalised(float normalised) noexcept override
    {
        if constexpr (!variable)
        {
            T value{};
            if (!fromNormalised(normalised, false, value))
                return;
            if (SetValueRaw2(RawView(&value, sizeof value), 0, 0))
            {
                // Pins and MIDI output are served before the slot is marked for the editor.
                // UpdateUI gets true so that the change does not count as one made by the engine.
                OnValueChangedFromGUI(0, false);
                UpdateUI(true, 0);
            }
        }
        else
        {
            (void)normalised;
        }
    }

    bool SerialiseMetaData(vorn::hosting::my_input_stream& stream) noexcept override
    {
        if constexpr (isEnum)
        {
            if (!ReadCountedText(stream, scratchText_))
                return false;
            this->setEnumList(scratchText_);
            return true;
        }
        else if constexpr (isRanged)
        {
            T minimum{};
            T maximum{};
            stream >> minimum >> maximum;
            // Both limits must have arrived before either is set, so a record that ends after the
            // minimum leaves the old range whole.
            if (stream.failed())
                return false;
            this->setRangeMinimum(minimum);
            this->setRangeMaximum(maximum);
            return true;
        }
        else if constexpr (std::is_same_v<M, MetaData_filename>)
        {
            if (!ReadCountedText(stream, scratchText_))
                return false;
            // The swap gives the old extension's buffer to the scratch string, so a later record
            // can reuse its capacity.
            this->extension_.swap(scratchText_);
            return true;
        }
        else if constexpr (std::is_same_v<M, MetaData_filename8>)
        {
            if (!ReadCountedBytes(stream, scratchBytes_))
                return false;
            this->extension_.swap(scratchBytes_);
            return true;
        }
        else
        {
            (void)stream;
            return true;
        }
    }

    void InitializePatchMemory(const std::wstring& defaultText) override
    {
        // The text is parsed once and the same bytes go to every slot. createPatchMemory must have
        // run first, since without slots the loop stores nothing.
        const std::string raw = ParseToRaw(storedDatatype(), std::wstring_view(defaultText));
        for (int32_t slot = 0; slot < slotCount(); ++slot)
            SetValueRaw2(RawView(raw), 0, slot);
    }

    void setMetadataRangeMinimum(double minimum) override
    {
        if constexpr (isRanged)
            this->setRangeMinimum(toRange(minimum));
        else
            (void)minimum;
    }
    void setMetadataRangeMaximum(double maximum) override
    {
        if constexpr (isRanged)
            this->setRangeMaximum(toRange(maximum));
        else
            (void)maximum;
    }
    void setMetadataTextMetadata(const std::wstring& text) override
    {
        if constexpr (isEnum)
            this->setEnumList(text);
        else if constexpr (std::is_same_v<M, MetaData_filename>)
            this->extension_ = text;
        else if constexpr (std::is_same_v<M, MetaData_filename8>)
            this->extension_ = WStringToUtf8(text);
        else
            (void)text;
    }

private:
    T valueOf(int32_t slot) const noexcept
    {
        // An out-of-range slot gives an empty raw view, so the value stays zero instead of being
        // copied from too few bytes.
        T value{};
        const RawView raw = GetValueRaw2(0, slot);
        if (raw.size() >= sizeof value)
            std::memcpy(&value, raw.data(), sizeof value);
        return value;
    }

    // MIDI (fromMidi) flips an inverted range so that the controller's low end stays the low value.
    bool fromNormalised(float n, bool fromMidi, T& value) const noexcept
    {
        if constexpr (isEnum)
        {
            return M::ValueFromNormalised(n, value, fromMidi);
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            const float lo = this->getRangeMinimum();
            const float hi = this->getRangeMaximum();
            // With minimum 10 and maximum 0, n = 0.25 from the host gives 7.5, while from MIDI n
            // becomes 0.75 and the result is 2.5.
            if (fromMidi && !(hi > lo))
                n = 1.0f - n;
            value = lo + (hi - lo) * n;
            return true;
        }
        else if constexpr (std::is_same_v<M, MetaData_int>)
        {
            const int32_t lo = this->getRangeMinimum();
            const int32_t hi = this->getRangeMaximum();
            if (fromMidi && lo >= hi)
                n = 1.0f - n;
            // The span is taken in double because it can exceed int32: -2000000000 to 2000000000
            // spans 4000000000. Rounding picks the nearest step, so 0 to 3 at n = 0.5 gives 1.5
            // and then 2.
            const double span = static_cast<double>(hi) - static_cast<double>(lo);
            const double result = static_cast<double>(lo) + std::round(span * static_cast<double>(n));
            // The clamp guards the cast to int32, not the parameter's range: n = 1.5 on 0 to 10
            // still gives 15.
            value = static_cast<int32_t>(std::clamp(result, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                                    static_cast<double>(std::numeric_limits<int32_t>::max())));
            return !std::isnan(result);
        }
        else
        {
            // Exactly one half counts as true, and MIDI input is not flipped for a bool.
            value = n >= 0.5f;
            return true;
        }
    }

    static T toRange(double value) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return static_cast<float>(value);
        else
        {
            // Truncated toward zero; values past int32 stop at its ends.
            if (std::isnan(value))
                return 0;
            return static_cast<int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                                   static_cast<double>(std::numeric_limits<int32_t>::max())));
        }
    }
};
