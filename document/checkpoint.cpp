#include "document/checkpoint.h"

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"

namespace
{
constexpr int kProjectFileMode = 3;

// The file's mode and loading version while a snapshot is written or read, restored on every path out.
class ProjectFileScope
{
public:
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
} // namespace

void CheckpointFast::Undo(CMorvalentDocBase* document)
{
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
    if (!document)
        return;
    ProjectFileScope scope(DocObStatics::m_loading_version);
    document->Snapshot(snapshot);
}

void CheckpointFullSerialise::Redo(CMorvalentDocBase* document)
{
    tinyxml2::XMLElement* documentElement = snapshot.RootElement();
    if (!document || !documentElement)
        return;
    {
        ProjectFileScope scope(documentElement->IntAttribute("file_format", 0));
        document->deleteRoot();
        document->SetModified(true);
        document->ImportModules(documentElement, EXPORT_DOCUMENT);
    }
    // The load clears the flag, but the design now differs from the file on disk.
    document->SetModified(true);
    CContainer* root = document->root();
    if (!root)
        return;
    root->OpenViews();
    UniqueSnowflake* viewed = document->handleOwner()->HandleToObjectWithNull(viewHandle);
    if (auto* container = dynamic_cast<CContainer*>(viewed))
        document->OpenView(container, viewType);
}
