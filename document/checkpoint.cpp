/*
 * Keeps a project as zlib-compressed XML text and rebuilds a document from it, for the entries of
 * the undo history. Taking a snapshot prints the document to XML in memory and packs it; restoring
 * unpacks and parses the text, deletes the old tree, imports the new one and then reopens views.
 * Both directions change two shared statics, the serializing mode and the loading version, so each
 * runs inside a scope that puts them back. Full entries redo through a snapshot, fast entries
 * through stored functions.
 */
#include "document/checkpoint.h"

#include <stdexcept>

#include <tinyxml2.h>
#include <zlib.h>

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"

namespace
{
constexpr int kProjectFileMode = 3;

// The file's mode and loading version while a snapshot is written or read, restored on every path out.
class ProjectFileScope
{
public:
    // The old values are taken in the initialiser list, before the body overwrites them, so scopes
    // can nest.
    explicit ProjectFileScope(int loadingVersion)
        : savedMode_(MorvalentDocStatics::serializingMode), savedVersion_(DocObStatics::m_loading_version)
    {
        MorvalentDocStatics::serializingMode = kProjectFileMode;
        DocObStatics::m_loading_version = loadingVersion;
    }
    ~ProjectFileScope()
    {
        MorvalentDocStatics::serializingMode = savedMode_;
        DocObStatics::m_loading_version = savedVersion_;
    }
    ProjectFileScope(const ProjectFileScope&) = delete;
    ProjectFileScope& operator=(const ProjectFileScope&) = delete;

private:
    int savedMode_;
    int savedVersion_;
};

// A history holds many of these: the fastest level still makes a project's text about a sixth.
std::string pack(const char* text, std::size_t size)
{
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::string packed(packedSize, '\0');
    // packedSize goes in as the worst-case capacity and comes back as the length really used,
    // which the resize then cuts to.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text),
                  static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("the undo snapshot could not be compressed");
    packed.resize(packedSize);
    packed.shrink_to_fit();
    return packed;
}
} // namespace

ProjectSnapshot::ProjectSnapshot(CMorvalentDocBase& document)
    : viewHandle_(document.SelectedViewHandle), viewType_(document.SelectedViewType)
{
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    {
        // Passing the current version leaves it unchanged; only the mode differs while writing.
        ProjectFileScope scope(DocObStatics::m_loading_version);
        document.Snapshot(xml);
    }
    tinyxml2::XMLPrinter printer(nullptr, true);
    xml.Print(&printer);
    // CStrSize counts the closing null: "<a/>" gives 5, so 4 is kept.
    textSize_ = static_cast<std::size_t>(printer.CStrSize() - 1);
    packed_ = pack(printer.CStr(), textSize_);
}

std::string ProjectSnapshot::text() const
{
    std::string text(textSize_, '\0');
    uLongf size = static_cast<uLongf>(textSize_);
    // size is the capacity on entry and the bytes written on return, so a text shorter than
    // recorded also counts as a failure.
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, reinterpret_cast<const Bytef*>(packed_.data()),
                   static_cast<uLong>(packed_.size())) != Z_OK ||
        size != textSize_)
        throw std::runtime_error("the undo snapshot could not be read back");
    return text;
}

void ProjectSnapshot::restore(CMorvalentDocBase& document, int32_t viewHandle, int32_t viewType,
                              Attributes attributes) const
{
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::string project = text();
    // Parsing comes before anything is deleted, so text that does not parse leaves the document as
    // it was.
    tinyxml2::XMLElement* documentElement =
        xml.Parse(project.data(), project.size()) == tinyxml2::XML_SUCCESS ? xml.RootElement() : nullptr;
    if (!documentElement)
        return;
    // Every module is new: the engine must be built again from them.
    SuspendDSP guard(document.application());
    {
        ProjectFileScope scope(documentElement->IntAttribute("file_format", 0));
        document.deleteRoot();
        document.SetModified(true);
        if (attributes == Attributes::Restored)
        {
            // Which view is selected is the views' to say; they say it again as they open.
            const int32_t selectedHandle = document.SelectedViewHandle;
            const int32_t selectedType = document.SelectedViewType;
            document.ImportXml(documentElement, EXPORT_DOCUMENT);
            document.SelectedViewHandle = selectedHandle;
            document.SelectedViewType = selectedType;
        }
        document.ImportModules(documentElement, EXPORT_DOCUMENT);
    }
    // The load clears the flag, but the design now differs from the file on disk.
    document.SetModified(true);
    CContainer* root = document.root();
    if (!root)
        return;
    root->OpenViews();
    // The handle may belong to no object in this state, or to one that is not a container; the
    // cast then gives null and no view is opened.
    UniqueSnowflake* viewed = document.handleOwner()->HandleToObjectWithNull(viewHandle);
    if (auto* container = dynamic_cast<CContainer*>(viewed))
        document.OpenView(container, viewType);
}

void CheckpointFast::Undo(CMorvalentDocBase* document)
{
    // Calling an empty std::function would throw, so a missing edit is passed over.
    if (undo)
        undo(document);
}

void CheckpointFast::Redo(CMorvalentDocBase* document)
{
    if (redo)
        redo(document);
}

CheckpointFullSerialise::CheckpointFullSerialise(std::wstring text, CMorvalentDocBase* document)
    : Checkpoint(std::move(text))
{
    if (document)
        snapshot = std::make_shared<const ProjectSnapshot>(*document);
}

void CheckpointFullSerialise::Redo(CMorvalentDocBase* document)
{
    // The view comes from this entry, not from the one stored in the snapshot, which several
    // entries may share.
    if (document && snapshot)
        snapshot->restore(*document, viewHandle, viewType);
}
