/*
 * Writes and reads VST3 preset files through memory buffers. On writing, the SDK's savePreset asks
 * a stack-held proxy component for its state; the proxy passes the call to the helper that holds
 * the text, and the bytes go through a FILE-backed stream into a buffer that replaces the target
 * file only once it is complete. On reading, the file is loaded whole and a chunk's place is
 * checked against its size before use. PresetWriterHelper::getState and componentText must agree
 * on the state's layout, as WriteAttribute and readCategory must on the XML.
 */
#include "export/VstPreset.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tinyxml2.h>

#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "public.sdk/source/vst/vstpresetfile.h"

using namespace Steinberg;

namespace VstPresetUtil
{
namespace
{
// The answer for an interface these objects lack (the SDK's own constant differs by platform).
constexpr tresult noSuchInterface = -1;

// The nodes belong to the document, so nothing is freed by hand. An empty category leaves out
// MusicalCategory altogether, and readCategory then keeps the caller's value.
std::string metaInfoText(const std::string& category, const std::string& vendor, const std::string& pluginName)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("MetaInfo");
    document.InsertEndChild(root);
    WriteAttribute(document, root, "MediaType", "VstPreset", "writeProtected");
    // Every plug-in, effects too, files under this category.
    WriteAttribute(document, root, "PlugInCategory", "Instrument|Synth", "writeProtected");
    WriteAttribute(document, root, "PlugInName", pluginName.c_str(), "writeProtected");
    WriteAttribute(document, root, "PlugInVendor", vendor.c_str(), "writeProtected");
    if (!category.empty())
        WriteAttribute(document, root, "MusicalCategory", category.c_str(), "");
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which must stay out of the chunk: 200 characters of
    // XML give 201.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

// The SDK's parser accepts any 38 characters and reads garbage from a malformed
// text, so only a well-formed {8-4-4-4-12} id reaches it.
bool isRegistryClassId(const char* text)
{
    if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return false;
    for (int i = 1; i < 37; ++i)
    {
        // With the opening brace at 0, eight digits fill 1 to 8, so the dashes fall on 9, 14, 19
        // and 24, and the last twelve digits fill 25 to 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

// A chunk of a file from elsewhere may claim any offset and size.
bool chunkFits(const Vst::PresetFile::Entry* entry, size_t fileSize)
{
    const auto size = static_cast<int64>(fileSize);
    // A null entry means the file lists no such chunk. The size is compared with what is left
    // after the offset, because offset plus size could overflow: in a 100-byte file, offset 90
    // with size 20 fails since only 10 bytes remain. The int32 limit keeps the later casts to the
    // stream's count type exact.
    return entry && entry->offset >= 0 && entry->size >= 0 && entry->offset <= size &&
           entry->size <= size - entry->offset && entry->size <= std::numeric_limits<int32>::max();
}

// Both the result and the count must agree, so a short read is a failure even if the stream calls
// it OK. A count of zero succeeds without touching the stream, which lets an empty text through.
bool readExactly(IBStream& stream, void* buffer, int32 count)
{
    int32 done = 0;
    return count == 0 || (stream.read(buffer, count, &done) == kResultOk && done == count);
}

// Expects an entry that chunkFits has accepted. A chunk under four bytes fails at the count and
// gives an empty text; bytes after the counted text are ignored.
std::string componentText(IBStream* file, const Vst::PresetFile::Entry& entry)
{
    std::string text;
    auto* chunk = new Vst::ReadOnlyBStream(file, entry.offset, entry.size);
    unsigned char countBytes[4] = {};
    if (readExactly(*chunk, countBytes, 4))
    {
        // The bytes are widened to unsigned before shifting, so a high last byte can't shift into
        // the sign of an int. 2C 01 00 00 gives 300, which needs a chunk of at least 304 bytes; a
        // count of 0x80000000 or more turns negative and is refused below.
        const auto count = static_cast<int32>(static_cast<uint32_t>(countBytes[0]) |
                                              static_cast<uint32_t>(countBytes[1]) << 8 |
                                              static_cast<uint32_t>(countBytes[2]) << 16 |
                                              static_cast<uint32_t>(countBytes[3]) << 24);
        // A count the chunk can't hold comes from a damaged or foreign file: no text.
        if (count >= 0 && count <= entry.size - 4)
        {
            text.resize(static_cast<size_t>(count));
            if (!readExactly(*chunk, text.data(), count))
                text.clear();
        }
    }
    chunk->release();
    return text;
}

// Changes the category only when a matching attribute is found; an unreadable chunk, broken XML or
// another root element leaves it as the caller set it.
void readCategory(IBStream* file, const Vst::PresetFile::Entry& entry, std::string& category)
{
    std::string xml(static_cast<size_t>(entry.size), '\0');
    auto* chunk = new Vst::ReadOnlyBStream(file, entry.offset, entry.size);
    const bool read = readExactly(*chunk, xml.data(), static_cast<int32>(entry.size));
    chunk->release();
    tinyxml2::XMLDocument document;
    if (!read || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), "MetaInfo") != 0)
        return;
    for (auto* attribute = root->FirstChildElement("Attribute"); attribute;
         attribute = attribute->NextSiblingElement("Attribute"))
    {
        const char* id = attribute->Attribute("id");
        const char* value = attribute->Attribute("value");
        // The loop doesn't stop at a match, so the last of several MusicalCategory attributes
        // wins.
        if (id && value && std::strcmp(id, "MusicalCategory") == 0)
            category = value;
    }
}
} // namespace

// The document allocates and owns the new element, so the parent must belong to that same
// document. Special characters in the values are escaped when the document is printed.
void WriteAttribute(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* id,
                    const char* value, const char* flags)
{
    tinyxml2::XMLElement* attribute = document.NewElement("Attribute");
    attribute->SetAttribute("id", id);
    attribute->SetAttribute("value", value);
    attribute->SetAttribute("type", "string");
    attribute->SetAttribute("flags", flags);
    parent->InsertEndChild(attribute);
}

bool WritePreset(const std::wstring& fileName, std::string musicalCategory, std::string vendor,
                 std::string pluginName, const char* processorClassId, std::string presetText)
{
    // The state starts with a 32-bit count.
    if (presetText.size() > static_cast<size_t>(std::numeric_limits<int32>::max()) - 4)
    {
        errno = EFBIG;
        return false;
    }
    const std::string metaInfo = metaInfoText(musicalCategory, vendor, pluginName);

    // The whole file is made in memory first, so that a failure never leaves half a
    // preset in place of a good one.
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&bytes, &size);
    if (!memory)
        return false;
    // From here the stream owns the FILE, and its last release closes it; the buffer behind it
    // stays ours to free.
    auto* stream = new FileStreamUtf8(memory);
    PresetWriterHelper writer(std::move(presetText));
    // The proxy keeps a plain pointer to the writer, so the writer must be declared first and
    // outlive it.
    Vst3PresetProxy proxy(&writer, 0);
    FUID classId;
    if (isRegistryClassId(processorClassId))
        classId.fromRegistryString(processorClassId);
    // The null controller means that no controller state is stored. getState ignores failed
    // writes, so the flush and the stream's error flag are what reveal them; the flush also brings
    // out a failure still held back by buffering.
    const bool made = Vst::PresetFile::savePreset(stream, classId, &proxy, nullptr, metaInfo.data(),
                                                   static_cast<int32>(metaInfo.size())) &&
                      std::fflush(memory) == 0 && !std::ferror(memory);
    // Closing the FILE settles the buffer's address and size, so this comes before either is used.
    stream->release();

    bool written = false;
    if (!made)
        errno = ENOMEM;
    else
        written = replaceFileAtomically(WStringToUtf8(fileName), bytes, size).empty();
    // Freeing the buffer may change errno, which the caller reads for the reason, so it is saved
    // across the call.
    const int cause = errno;
    std::free(bytes);
    errno = cause;
    return written;
}

std::string ReadPreset(const std::wstring& fileName, std::string* musicalCategory)
{
    std::string bytes;
    FileToString(WStringToUtf8(fileName), bytes);
    if (bytes.empty())
        return {};
    // The FILE reads straight from the string's storage, so bytes must neither change nor go away
    // before the stream is released.
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file)
        return {};
    auto* stream = new FileStreamUtf8(file);
    std::string text;
    {
        // The entries point into the preset object's own table, so they are used only within this
        // block. Text and category are read independently: a file with an unusable state chunk can
        // still supply its category.
        Vst::PresetFile preset(stream);
        if (preset.readChunkList())
        {
            const Vst::PresetFile::Entry* component = preset.getEntry(Vst::kComponentState);
            if (chunkFits(component, bytes.size()))
                text = componentText(stream, *component);
            const Vst::PresetFile::Entry* metaInfo = preset.getEntry(Vst::kMetaInfo);
            if (musicalCategory && chunkFits(metaInfo, bytes.size()))
                readCategory(stream, *metaInfo, *musicalCategory);
        }
    }
    stream->release();
    return text;
}

// ---------------------------------------------------------------------------
// FileStreamUtf8

FileStreamUtf8::FileStreamUtf8(FILE* file_) : file(file_) {}

FileStreamUtf8::~FileStreamUtf8()
{
    if (file)
        std::fclose(file);
}

tresult PLUGIN_API FileStreamUtf8::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, IBStream::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid))
    {
        // The caller receives a reference of its own and must release it.
        addRef();
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return noSuchInterface;
}

uint32 PLUGIN_API FileStreamUtf8::addRef()
{
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API FileStreamUtf8::release()
{
    // The count is copied because the object, and refCount with it, is gone after the delete.
    const int32 left = --refCount;
    if (left == 0)
        delete this;
    return static_cast<uint32>(left);
}

tresult PLUGIN_API FileStreamUtf8::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A negative count would become huge as size_t, so it moves nothing and ends in kResultFalse;
    // zero moves nothing and succeeds. At the end of the file the bytes that were read are still
    // reported, but with kResultFalse.
    const size_t done = numBytes > 0 ? std::fread(buffer, 1, static_cast<size_t>(numBytes), file) : 0;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(done);
    return numBytes >= 0 && done == static_cast<size_t>(numBytes) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API FileStreamUtf8::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    const size_t done = numBytes > 0 ? std::fwrite(buffer, 1, static_cast<size_t>(numBytes), file) : 0;
    if (numBytesWritten)
        *numBytesWritten = static_cast<int32>(done);
    return numBytes >= 0 && done == static_cast<size_t>(numBytes) ? kResultOk : kResultFalse;
}

// An unknown mode fails before the position moves. The result, when asked for, is the new position
// from the start of the file, whatever the mode.
tresult PLUGIN_API FileStreamUtf8::seek(int64 pos, int32 mode, int64* result)
{
    int origin = SEEK_SET;
    switch (mode)
    {
    case kIBSeekSet: origin = SEEK_SET; break;
    case kIBSeekCur: origin = SEEK_CUR; break;
    case kIBSeekEnd: origin = SEEK_END; break;
    default: return kResultFalse;
    }
    if (std::fseek(file, static_cast<long>(pos), origin) != 0)
        return kResultFalse;
    if (result)
        *result = std::ftell(file);
    return kResultOk;
}

tresult PLUGIN_API FileStreamUtf8::tell(int64* pos)
{
    if (pos)
        *pos = std::ftell(file);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// PresetWriterHelper

PresetWriterHelper::PresetWriterHelper(std::string presetText) : text(std::move(presetText)) {}

tresult PresetWriterHelper::getState(IBStream* stream, int32 /*mode*/)
{
    // Written byte by byte, so the layout doesn't depend on the machine's byte order: 300 bytes of
    // text give 2C 01 00 00. An empty text leaves just four zero bytes. WritePreset has already
    // bounded the size, so the casts lose nothing.
    const auto count = static_cast<uint32_t>(text.size());
    unsigned char countBytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                   static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    stream->write(countBytes, 4);
    if (!text.empty())
        stream->write(text.data(), static_cast<int32>(text.size()));
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Vst3PresetProxy

Vst3PresetProxy::Vst3PresetProxy(IVstPresetWriter* writer_, int32 mode_) : writer(writer_), mode(mode_) {}

// Both base interfaces are answered with the IComponent pointer, as IComponent derives from them.
tresult PLUGIN_API Vst3PresetProxy::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, Vst::IComponent::iid) || FUnknownPrivate::iidEqual(queried, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(queried, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<Vst::IComponent*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return noSuchInterface;
}

uint32 PLUGIN_API Vst3PresetProxy::addRef()
{
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API Vst3PresetProxy::release()
{
    return static_cast<uint32>(--refCount);
}

// From here to setState the calls are accepted without effect, and output arguments keep what the
// caller put in them. With a bus count of 0 there is no bus to ask about.
tresult PLUGIN_API Vst3PresetProxy::initialize(FUnknown*) { return kResultOk; }
tresult PLUGIN_API Vst3PresetProxy::terminate() { return kResultOk; }
tresult PLUGIN_API Vst3PresetProxy::getControllerClassId(TUID) { return kResultOk; }
tresult PLUGIN_API Vst3PresetProxy::setIoMode(Vst::IoMode) { return kResultOk; }
int32 PLUGIN_API Vst3PresetProxy::getBusCount(Vst::MediaType, Vst::BusDirection) { return 0; }
tresult PLUGIN_API Vst3PresetProxy::getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&)
{
    return kResultOk;
}
tresult PLUGIN_API Vst3PresetProxy::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) { return kResultOk; }
tresult PLUGIN_API Vst3PresetProxy::activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool)
{
    return kResultOk;
}
tresult PLUGIN_API Vst3PresetProxy::setActive(TBool) { return kResultOk; }
tresult PLUGIN_API Vst3PresetProxy::setState(IBStream*) { return kResultOk; }

tresult PLUGIN_API Vst3PresetProxy::getState(IBStream* state)
{
    return writer->getState(state, mode);
}
} // namespace VstPresetUtil
