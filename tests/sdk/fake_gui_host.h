/*
 * Plays the window for a GUI client in tests by offering four host interfaces from one object with
 * one shared reference count. A client starts from root() and asks queryInterface for the other
 * faces, each success adding a reference it must give back. Repaint and capture calls are recorded
 * in public members that a test reads afterwards, while the requests for child controls, dialogs
 * and a drawing factory fail.
 */
#pragma once
// A window stand-in answering the editor, dialog, input and drawing host
// faces, counting references and noting repaint and capture requests.

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_editor_host_api.h"
#include "foundation/vorn_host_api.h"

#include <vector>

namespace fake_gui {

// The count never deletes the object, so the test owns it and must keep it alive until its clients
// have released their faces.
class Host final : public vorn::api::IEditorHost,
                   public vorn::api::IDialogHost,
                   public vorn::api::IInputHost,
                   public vorn::api::IDrawingHost {
public:
    using ReturnCode = vorn::ReturnCode;
    using Guid = vorn::api::Guid;

    ReturnCode queryInterface(const Guid* iid, void** out) override {
        // Each branch casts to the exact interface before the pointer becomes void*. The four
        // bases sit at different addresses, so storing plain this would hand out the wrong face.
        void* face = nullptr;
        if (*iid == vorn::api::IEditorHost::guid)
            face = static_cast<vorn::api::IEditorHost*>(this);
        else if (*iid == vorn::api::IDialogHost::guid)
            face = static_cast<vorn::api::IDialogHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            face = static_cast<vorn::api::IInputHost*>(this);
        else if (*iid == vorn::api::IDrawingHost::guid && answersDrawing)
            face = static_cast<vorn::api::IDrawingHost*>(this);
        // An unknown id, or the drawing id while answersDrawing is false, clears the output and
        // leaves the count alone.
        if (face == nullptr) {
            *out = nullptr;
            return vorn::ReturnCodes::NoSupport;
        }
        *out = face;
        ++references;
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }

    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const void*) override { return 0; }
    ReturnCode getHandle(std::int32_t& handle) override {
        handle = 7;
        return 0;
    }
    // The create calls fail without writing to their output pointer, so a client has to go by the
    // return code.
    ReturnCode createTextEdit(const vorn::drawing::Rect*, vorn::api::IUnknown**) override { return -1; }
    ReturnCode createPopupMenu(const vorn::drawing::Rect*, vorn::api::IUnknown**) override { return -1; }
    ReturnCode createKeyListener(const vorn::drawing::Rect*, vorn::api::IUnknown**) override { return -1; }
    ReturnCode createFileDialog(std::int32_t, vorn::api::IUnknown**) override { return -1; }
    ReturnCode createStockDialog(std::int32_t, const char*, const char*, vorn::api::IUnknown**) override { return -1; }
    ReturnCode createColorDialog(vorn::drawing::Color, vorn::api::IUnknown**) override { return -1; }
    ReturnCode setCapture() override {
        ++captures;
        return 0;
    }
    ReturnCode getCapture(bool& captured) override {
        // Stays false even after setCapture; a test looks at the captures and releases counters
        // instead.
        captured = false;
        return 0;
    }
    ReturnCode releaseCapture() override {
        ++releases;
        return 0;
    }
    ReturnCode getDrawingFactory(vorn::api::IUnknown**) override { return -1; }
    ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override {
        // A null rectangle is stored as four -1 values, which keeps it in the same list and
        // distinct from a real area.
        invalidated.push_back(rect != nullptr ? *rect : vorn::drawing::Rect{-1, -1, -1, -1});
        return 0;
    }
    ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return rasterizationScale; }

    /// The root face, as a window hands it to a client.
    vorn::api::IUnknown* root() { return static_cast<vorn::api::IEditorHost*>(this); }

    bool answersDrawing = true;
    // Back at 0 once every reference taken through queryInterface or addRef has been released.
    std::int32_t references = 0;  ///< references held by clients
    std::vector<vorn::drawing::Rect> invalidated;
    float rasterizationScale = 1.0f;  ///< device pixels per window unit
    int captures = 0;
    int releases = 0;
};

}  // namespace fake_gui
