#pragma once

// The project document: the root container, the handle registry of all its
// objects, the plug-in export settings and the file state. Opening and saving
// files build on this core.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UniqueSnowflake.h"
#include "registry/ExportFormatType.h"
#include "registry/DocumentServices.h"

class CContainer;
class CUG;
class DocumentApplication;
class Module_Info;
class ModuleFactory_Editor;

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

class CMorvalentDocBase : public MorvalentDocStatics
{
public:
    CMorvalentDocBase();
    virtual ~CMorvalentDocBase();
    CMorvalentDocBase(const CMorvalentDocBase&) = delete;
    CMorvalentDocBase& operator=(const CMorvalentDocBase&) = delete;

    /// Clears the document: forgets the project file, tells the application's observers (11, then 15
    /// before the root goes), deletes the root with everything in it, syncs the title, not modified.
    virtual void DeleteContents();
    /// Deletes the root container with everything in it and nothing else (an undo snapshot is restored
    /// through it: the project file and its resources stay). // [GUI thread]
    void deleteRoot();
    virtual bool OnSaveDocument(const wchar_t*) { return false; }
    virtual bool doCloseDoc() { return false; }
    /// The base keeps no modified flag.
    virtual void SetModified(bool) {}
    virtual void setPathName(const std::wstring& path) = 0;
    /// Asks the application to open a view of the container.
    virtual void OpenView(CContainer* container, int viewType);
    /// A fresh design: the root "Main", registered, loaded and not modified. // [GUI thread]
    virtual bool OnNewDocument();

    // ---- the project file ----

    /// Reads a project file. The file is parsed before the design is cleared: a file that cannot be read or
    /// parsed leaves the design as it was and keeps the reason (lastError). // [GUI thread]
    bool OnOpenDocument2(const wchar_t* path);
    /// Writes the project file and, on success, makes the path the document's. A failure shows
    /// "File open error (...) : path", leaves the old file, the path and the modified flag. // [GUI thread]
    bool OnSaveDocument2(const wchar_t* path);
    /// Save under the path; "mv1" paths are refused. // [GUI thread]
    bool OnFileSaveAs2(const std::wstring& path);
    /// The whole design in the project form, into an empty XML document (undo snapshots). // [GUI thread]
    void Snapshot(tinyxml2::XMLDocument& xml);
    /// Writes the document attributes. // [GUI thread]
    void ExportXml(tinyxml2::XMLElement* documentElement, ExportFormatType format);
    /// Reads the document attributes; the file's `file_format`, 0 when missing. // [GUI thread]
    int ImportXml(tinyxml2::XMLElement* documentElement, ExportFormatType format);
    /// Builds the root and everything in it from a `Document` element. // [GUI thread]
    void ImportModules(tinyxml2::XMLElement* documentElement, ExportFormatType format);
    /// The description a file being read brought along for the id, else the registered one. // [GUI thread]
    Module_Info* GetByIdSerializing(const std::wstring& id);
    /// Why the last open or save failed; empty after a success. // [GUI thread]
    const std::string& lastError() const { return lastError_; }
    /// The prefix and the missing ids joined by ", "; empties the list. // [GUI thread]
    static std::wstring makeCantLoadErrorMessage(std::wstring prefix);
    /// Notes a wire the document reader dropped: its description and why. // [GUI thread]
    static void DroppedWire(const std::wstring& wire);
    /// Shows the wires dropped since the last report in one box, a line each naming the source, then forgets
    /// them; nothing when none was dropped. // [GUI thread]
    static void reportDroppedWires(DocumentApplication* application, const std::wstring& source);
    /// The path's file name without folder and extension. // [GUI thread]
    std::wstring getTitle() const;
    /// Tells the application's observers the title changed (13). // [GUI thread]
    void SyncTitle();
    /// [GUI thread]
    std::wstring GetOpenComment() const { return OpenComment; }
    /// Stores the comment; an unchanged text does not mark the document modified. // [GUI thread]
    void SetOpenComment(std::wstring comment);
    /// Removes the id from the modules that could not be loaded (its successor stands in). // [GUI thread]
    static void CancelCantLoad(const std::wstring& moduleId);
    /// Replaces every module queued while reading by a fresh one of its id, then empties the queue. // [GUI thread]
    void UpGradeIncompatibleModules();
    /// Shows the modules whose stored description differs from the local one, then empties the list. // [GUI thread]
    void showUpgradeMessage();
    /// The file-format version this program writes.
    static constexpr int kFileFormat = 150000;

    /// Takes ownership of the root, which must have no parent, and points it at this document.
    void setRoot(CContainer* root);
    CContainer* root() const { return root_; }
    UniqueSnowflakeOwner* handleOwner() { return &handles_; }
    DocumentApplication* application() const { return application_; }
    /// Attaches the document to its application, which then answers it as its current document.
    void setApplication(DocumentApplication* application);
    /// The first child container of the root that takes part in the export: the one a plug-in is made of.
    CContainer* GetFirstContainer();
    bool isLoaded() const { return loaded; }
    /// Moves on with every change of the design, saved or not: the undo history tells by it whether
    /// the design is still exactly in the state it left. // [GUI thread]
    uint64_t changeCount() const noexcept { return changes_; }
    /// Counts a change of the design; marking it modified counts one too. // [GUI thread]
    void noteChange() noexcept
    {
        if (derived_ == 0)
            ++changes_;
    }
    /// While one lives, what the program works out from the design by itself and stores in it (a
    /// canvas fitting the boxes it shows to their pins) neither marks the document modified nor
    /// counts as a change: nobody edited anything, so there is nothing to save or to undo. // [GUI thread]
    class DerivedChanges
    {
    public:
        explicit DerivedChanges(CMorvalentDocBase* document) : document_(document)
        {
            if (document_)
                ++document_->derived_;
        }
        ~DerivedChanges()
        {
            if (document_)
                --document_->derived_;
        }
        DerivedChanges(const DerivedChanges&) = delete;
        DerivedChanges& operator=(const DerivedChanges&) = delete;

    private:
        CMorvalentDocBase* document_;
    };
    /// The description reader and writer the document's objects use (clipboard and prefabs). // [GUI thread]
    ModuleFactory_Editor& moduleDescriptions() { return descriptions(); }

    bool autoPlay = false;
    bool reverseGuiPins = false;
    std::wstring vst_4char_id;
    std::wstring vst_dll_name;
    bool vst_mono_use_ok = false;
    bool emulate_ignore_pc = true;
    int32_t vst_latencyCompensation = 1;
    std::wstring vst_about_text;
    std::wstring vst_product;
    std::wstring vst_embedded_file_list;
    std::wstring vst_version = L"1.0.0";
    std::wstring vst_website;
    std::wstring vst_copyright;
    std::string vst_processor_id;
    std::string vst_controller_id;
    int32_t vst_flags = 0;
    int32_t vst_preset_count = 64;
    int32_t vst_panel_size_w = 0;
    int32_t vst_panel_size_h = 0;
    std::vector<CUG*> modulesToUpgrade; ///< not owned
    int32_t SelectedViewHandle = -1;
    int32_t SelectedViewType = 0;
    std::wstring OpenComment;
    int32_t version = kNotLoadingVersion;
    bool loaded = false;

protected:
    /// The document's text of the project file; empty with the reason in lastError_ when it failed.
    std::string projectText();
    /// The whole design in the prefab form (the selection form of the root with every object in it).
    std::string prefabText();
    /// The description reader and writer of the module database the document objects use.
    ModuleFactory_Editor& descriptions();

    bool modified_ = false;
    std::string lastError_;
    std::wstring pathName_;
    uint64_t changes_ = 0;
    int derived_ = 0;
    /// The file being opened, named in the reader's messages while its path is not yet the document's.
    std::wstring opening_;

private:
    CContainer* root_ = nullptr;
    UniqueSnowflakeOwner handles_;
    DocumentApplication* application_ = nullptr;
    // Outlives the design: descriptions a load retires may still be held by its modules.
    std::unique_ptr<ModuleFactory_Editor> descriptions_;
};

/// The document the editor application creates.
class MorvalentDoc : public CMorvalentDocBase
{
public:
    void SetModified(bool modified) override
    {
        if (modified && derived_ > 0)
            return;
        if (modified)
            noteChange();
        modified_ = modified;
    }
    bool OnSaveDocument(const wchar_t* path) override { return OnSaveDocument2(path); }
    bool OnOpenDocument(const wchar_t* path) { return OnOpenDocument2(path); }
    bool IsModified() const { return modified_; }
    void setPathName(const std::wstring& path) override { pathName_ = path; }
    const std::wstring& pathName() const { return pathName_; }
};
