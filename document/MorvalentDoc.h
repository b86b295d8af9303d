#pragma once

// The project document: the root container, the handle registry of all its
// objects, the plug-in export settings and the file state. Opening and saving
// files build on this core.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UniqueSnowflake.h"
#include "registry/DocumentServices.h"

class CContainer;
class CUG;
class DocumentApplication;

class CMorvalentDocBase : public MorvalentDocStatics
{
public:
    CMorvalentDocBase();
    virtual ~CMorvalentDocBase();
    CMorvalentDocBase(const CMorvalentDocBase&) = delete;
    CMorvalentDocBase& operator=(const CMorvalentDocBase&) = delete;

    /// Deletes the root container with everything in it.
    virtual void DeleteContents();
    virtual bool OnSaveDocument(const wchar_t*) { return false; }
    virtual bool doCloseDoc() { return false; }
    /// The base keeps no modified flag.
    virtual void SetModified(bool) {}
    virtual void setPathName(const std::wstring& path) = 0;
    /// Asks the application to open a view of the container.
    virtual void OpenView(CContainer* container, int viewType);

    /// Takes ownership of the root, which must have no parent, and points it at this document.
    void setRoot(CContainer* root);
    CContainer* root() const { return root_; }
    UniqueSnowflakeOwner* handleOwner() { return &handles_; }
    DocumentApplication* application() const { return application_; }
    void setApplication(DocumentApplication* application) { application_ = application; }
    bool isLoaded() const { return loaded; }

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
    bool modified_ = false;
    std::wstring pathName_;

private:
    CContainer* root_ = nullptr;
    UniqueSnowflakeOwner handles_;
    DocumentApplication* application_ = nullptr;
};

/// The document the editor application creates.
class MorvalentDoc : public CMorvalentDocBase
{
public:
    void SetModified(bool modified) override { modified_ = modified; }
    bool IsModified() const { return modified_; }
    void setPathName(const std::wstring& path) override { pathName_ = path; }
    const std::wstring& pathName() const { return pathName_; }
};
