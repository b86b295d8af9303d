#pragma once
// Asking an object of the current interfaces for one of its faces, and
// answering such a question.

#include "foundation/vorn_api.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"
#include "sdk/counted_ptr.h"

namespace MV2 {

/// The interface I of `object` with the reference the query added; null when
/// `object` is null or does not answer I. // [GUI thread]
template <class I>
vorn_sdk::CountedPtr<I> queryFace(vorn::api::IUnknown* object) noexcept {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(&I::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return {};
    return vorn_sdk::CountedPtr<I>::adopt(static_cast<I*>(face));
}

/// Whether `object` answers the interface `iid`; the reference the query added is dropped. // [GUI thread]
inline bool answers(vorn::api::IUnknown* object, const vorn::api::Guid& iid) noexcept {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(&iid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return false;
    static_cast<vorn::api::IUnknown*>(face)->release();
    return true;
}

/// The end of a queryInterface: `face` with a reference added (0), or a null
/// out pointer and -2 when `face` is null. // [GUI thread]
inline vorn::ReturnCode answerFace(void** out, vorn::api::IUnknown* face) noexcept {
    if (face == nullptr) {
        *out = nullptr;
        return vorn::ReturnCodes::NoSupport;
    }
    face->addRef();
    *out = face;
    return vorn::ReturnCodes::Ok;
}

/// What a host without the asked-for maker answers: a null object and -2. // [GUI thread]
inline vorn::ReturnCode noObject(vorn::api::IUnknown** returnObject) noexcept {
    if (returnObject != nullptr)
        *returnObject = nullptr;
    return vorn::ReturnCodes::NoSupport;
}

/// The face of a layer `client` (input, drawing and redraw client) that
/// answers `iid`; the input face stands for the root. Null for any other id. // [GUI thread]
template <class Client>
vorn::api::IUnknown* layerClientFace(Client* client, const vorn::api::Guid& iid) noexcept {
    if (iid == vorn::api::IInputClient::guid || iid == vorn::api::IUnknown::guid)
        return static_cast<vorn::api::IInputClient*>(client);
    if (iid == vorn::api::IDrawingClient::guid)
        return static_cast<vorn::api::IDrawingClient*>(client);
    if (iid == vorn::api::IGraphicsRedrawClient::guid)
        return static_cast<vorn::api::IGraphicsRedrawClient*>(client);
    return nullptr;
}

/// The face of an editor that is also a redraw client (a canvas, a layer
/// adaptor) that answers `iid`; the redraw face stands for the root. Null for
/// any other id. // [GUI thread]
template <class Editor>
vorn::api::IUnknown* redrawEditorFace(Editor* editor, const vorn::api::Guid& iid) noexcept {
    if (iid == vorn::api::IGraphicsRedrawClient::guid || iid == vorn::api::IUnknown::guid)
        return static_cast<vorn::api::IGraphicsRedrawClient*>(editor);
    if (iid == vorn::api::IEditor::guid)
        return static_cast<vorn::api::IEditor*>(editor);
    if (iid == vorn::api::IInputClient::guid)
        return static_cast<vorn::api::IInputClient*>(editor);
    if (iid == vorn::api::IDrawingClient::guid)
        return static_cast<vorn::api::IDrawingClient*>(editor);
    return nullptr;
}

/// The face of a layer's child `host` (input, dialog and drawing host) that
/// answers `iid`; the `Root` face stands for the root. Null for any other id. // [GUI thread]
template <class Root, class Host>
vorn::api::IUnknown* childHostFace(Host* host, const vorn::api::Guid& iid) noexcept {
    if (iid == vorn::api::IUnknown::guid)
        return static_cast<Root*>(host);
    if (iid == vorn::api::IInputHost::guid)
        return static_cast<vorn::api::IInputHost*>(host);
    if (iid == vorn::api::IDialogHost::guid)
        return static_cast<vorn::api::IDialogHost*>(host);
    if (iid == vorn::api::IDrawingHost::guid)
        return static_cast<vorn::api::IDrawingHost*>(host);
    return nullptr;
}

}  // namespace MV2
