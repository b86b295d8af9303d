#pragma once

// .vstpreset files: the VST3 preset-file layout whose component state is one
// program's preset text and whose meta-info chunk is a small XML description.

#include <cstdio>
#include <string>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace VstPresetUtil
{
/// Writes the preset file at `fileName` (through a temporary file beside it, so a
/// failure leaves any file there as it was). An empty or malformed processor class
/// id gives a class id of zeros. False when the file was not written; errno tells why.
bool WritePreset(const std::wstring& fileName, std::string musicalCategory, std::string vendor,
                 std::string pluginName, const char* processorClassId, std::string presetText);

/// The preset text of the file, empty when it can't be read or holds none. When
/// `musicalCategory` is not null and the meta-info names one, it is set to it.
std::string ReadPreset(const std::wstring& fileName, std::string* musicalCategory);

/// Appends <Attribute id value type="string" flags> to `parent`.
void WriteAttribute(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* id,
                    const char* value, const char* flags);

/// Byte stream over an open C FILE, which it owns: the last release closes it.
class FileStreamUtf8 : public Steinberg::IBStream
{
public:
    explicit FileStreamUtf8(FILE* file);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    /// 0 only when all `numBytes` bytes moved.
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead = nullptr) override;
    /// 0 only when all `numBytes` bytes moved.
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten = nullptr) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result = nullptr) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    virtual ~FileStreamUtf8();

private:
    Steinberg::int32 refCount = 1;
    FILE* file;
};

/// Writes a component state into a stream.
class IVstPresetWriter
{
public:
    virtual Steinberg::tresult getState(Steinberg::IBStream* stream, Steinberg::int32 mode) = 0;

protected:
    ~IVstPresetWriter() = default;
};

/// The state of a preset file written here: the text's byte count (32-bit little-endian), then its bytes.
class PresetWriterHelper : public IVstPresetWriter
{
public:
    explicit PresetWriterHelper(std::string presetText);
    /// Always 0: a short write shows in the stream, not here.
    Steinberg::tresult getState(Steinberg::IBStream* stream, Steinberg::int32 mode) override;

private:
    std::string text;
};

/// A component that only hands its writer's state to the preset-file writer; it
/// lives on the caller's stack, so the last release does not free it.
class Vst3PresetProxy : public Steinberg::Vst::IComponent
{
public:
    Vst3PresetProxy(IVstPresetWriter* writer, Steinberg::int32 mode);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    /// The writer's state.
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

private:
    IVstPresetWriter* writer;
    Steinberg::int32 mode;
    Steinberg::int32 refCount = 1;
};
} // namespace VstPresetUtil
