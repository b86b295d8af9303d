#pragma once

// Parameters that stand for a container's program host controls. They hold no
// values of their own: they read and write the patch manager they belong to, and
// always have one voice and one patch.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/ParameterMetadata.h"
#include "foundation/EPlugDataType.h"
#include "parameters/PatchParameter_base.h"

template <class T, class MetaData>
class PatchParameter_host : public PatchParameter_base
{
public:
    PatchParameter_host() : PatchParameter_base(nullptr, -1, -1) {}

    /// The value the manager holds for this host control; a default value without a manager. // [GUI thread]
    virtual T GetValue(int32_t voice) = 0;
    /// Hands the value to the manager; ignored without one. // [GUI thread]
    virtual void SetValue(T value, int32_t voice) = 0;

    /// Host parameters are not saved by kind. // [GUI thread]
    int32_t ClassTypeId() const { return -1; }
    const MetaData& metaData() const { return metaData_; }
    /// The manager supplies the value, so there is no engine-side twin. // [GUI thread]
    bool instansiateDsp() const override { return false; }
    int32_t GetDatatype(int32_t field) const override
    {
        if (field == FT_VALUE)
            return std::is_same_v<T, int32_t> ? DT_INT : DT_TEXT;
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            if constexpr (std::is_same_v<MetaData, MetaData_int>)
                return DT_INT;
            else
                return metaData_.GetDatatype(field);
        }
        return PatchParameter_base::GetDatatype(field);
    }
    /// The value is what the manager holds now; one voice, one patch. // [GUI thread]
    RawView GetValueImpl(int32_t field, int32_t voice = 0, int32_t patch = -1) override
    {
        if (field == FT_IS_HOST_CONTROL)
        {
            const char yes = 1;
            return scratch(&yes, 1);
        }
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            if constexpr (std::is_same_v<MetaData, MetaData_int>)
            {
                // The integer range has no list or extension: those read as the minimum.
                const int32_t bound =
                    field == FT_RANGE_MAXIMUM ? metaData_.getRangeMaximum() : metaData_.getRangeMinimum();
                return scratch(&bound, sizeof(bound));
            }
            else
            {
                const RawView raw = metaData_.GetValueRaw(field);
                return scratch(raw.data(), raw.size());
            }
        }
        if (field != FT_VALUE)
            return PatchParameter_base::GetValueImpl(field, voice, patch);
        const T value = GetValue(0);
        if constexpr (std::is_same_v<T, int32_t>)
            return scratch(&value, sizeof(value));
        else
            return scratch(value.data(), value.size() * sizeof(wchar_t));
    }
    /// A value goes to the manager; other fields are the base's. // [GUI thread]
    void SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice = 0, int32_t patch = -1) override
    {
        if (field != FT_VALUE)
        {
            PatchParameter_base::SetValueRaw(field, data, size, voice, patch);
            return;
        }
        if constexpr (std::is_same_v<T, int32_t>)
        {
            int32_t value = 0;
            if (!data || size != static_cast<int32_t>(sizeof(value)))
                return; // not an integer: nothing reaches the manager
            std::memcpy(&value, data, sizeof(value));
            SetValue(value, 0);
        }
        else
        {
            if (size < 0 || (size > 0 && !data))
                return;
            std::wstring text(static_cast<std::size_t>(size) / sizeof(wchar_t), L'\0');
            if (!text.empty())
                std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
            SetValue(std::move(text), 0);
        }
        notifyManager(FT_VALUE, voice, RawView(data, static_cast<std::size_t>(size)));
        setDocModified();
    }
    int32_t getVoiceCount() const override { return 1; }
    int32_t getPatchCount() const override { return 1; }
    void CopyPatch(int32_t, int32_t, int32_t) override {}

protected:
    MetaData metaData_;
};

class PatchParameter_host_Program final : public PatchParameter_host<int32_t, MetaData_int>
{
public:
    /// Named "Program", range 0 to 127. // [GUI thread]
    PatchParameter_host_Program();
    int32_t GetValue(int32_t voice) override;
    void SetValue(int32_t value, int32_t voice) override;
    /// Selects program n × 127, truncated and kept within 0 to 127. // [GUI thread]
    void setValueNormalised(float normalised);
    /// The value follows the current program. // [GUI thread]
    void SetProgram() override { UpdateGui(0, 0); }
};

class PatchParameter_host_ProgramName final : public PatchParameter_host<std::wstring, MetaData_filename>
{
public:
    /// Named "Program Name". // [GUI thread]
    PatchParameter_host_ProgramName();
    /// The current program's name. // [GUI thread]
    std::wstring GetValue(int32_t voice) override;
    void SetValue(std::wstring value, int32_t voice) override;
    /// The engine sees the current program's name. // [GUI thread]
    bool instansiateDsp() const override { return true; }
    void SetProgram() override { UpdateGui(0, 0); }
};

class PatchParameter_host_ProgramNamesList final : public PatchParameter_host<std::wstring, MetaData_filename>
{
public:
    /// Named "Program Names List". // [GUI thread]
    PatchParameter_host_ProgramNamesList();
    /// The 128 names joined by ",". // [GUI thread]
    std::wstring GetValue(int32_t voice) override;
    /// The list follows the names; it cannot be written. // [GUI thread]
    void SetValue(std::wstring, int32_t) override {}
};

class PatchParameter_host_ProgramCategoriesList final : public PatchParameter_host<std::wstring, MetaData_none>
{
public:
    /// Named "Program Categories List". // [GUI thread]
    PatchParameter_host_ProgramCategoriesList();
    /// The 128 categories joined by ",". // [GUI thread]
    std::wstring GetValue(int32_t voice) override;
    /// The list follows the categories; it cannot be written. // [GUI thread]
    void SetValue(std::wstring, int32_t) override {}
};

class PatchParameter_host_MidiChannelIn final : public PatchParameter_host<int32_t, MetaData_int>
{
public:
    /// Named "Midi Channel In", range 0 to 16. // [GUI thread]
    PatchParameter_host_MidiChannelIn();
    /// The manager's MIDI channel. // [GUI thread]
    int32_t GetValue(int32_t voice) override;
    void SetValue(int32_t value, int32_t voice) override;
};

class PatchParameter_host_PatchCommands final : public PatchParameter_host<int32_t, MetaData_enum>
{
public:
    /// A command menu with that enum list. // [GUI thread]
    PatchParameter_host_PatchCommands(std::wstring name, const std::wstring& enumList);
    /// A command is an action, not a state. // [GUI thread]
    int32_t GetValue(int32_t) override { return 0; }
    /// Runs the command through the manager. // [GUI thread]
    void SetValue(int32_t command, int32_t voice) override;
};
