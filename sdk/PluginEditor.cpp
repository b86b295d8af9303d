/*
 * Connects an editor object to its hosts and its pins. The base constructor marks the editor as
 * under construction on this thread, and the pins built afterwards as its members enrol themselves
 * until endConstruction or setHost ends that. From then on setHost fills the host slots and setPin
 * routes raw bytes to a pin by its index. Each filled host slot owns one reference, given back
 * when the slot is refilled or the editor goes.
 */
#include "sdk/PluginEditor.h"

namespace vorn::editor {
namespace {

// The editor whose constructor ran last on this thread and whose factory has
// not yet handed it out; pins made meanwhile are its members.
thread_local PluginEditorBase* editorUnderConstruction = nullptr;

template <class Interface>
void releaseInto(Interface*& slot) noexcept {
    // The slot is emptied before the release call, so code that runs during the release already
    // sees null.
    if (slot != nullptr)
        std::exchange(slot, nullptr)->release();
}

template <class Interface>
void queryInto(api::IUnknown* host, Interface*& slot) {
    // The old reference goes first, so a null host or a refused interface leaves the slot null and
    // not pointing at the previous host.
    releaseInto(slot);
    if (host == nullptr)
        return;
    void* answer = nullptr;
    if (host->queryInterface(&Interface::guid, &answer) == ReturnCodes::Ok)
        slot = static_cast<Interface*>(answer);
}

}  // namespace

PinBase::PinBase() {
    if (PluginEditorBase* editor = editorUnderConstruction) {
        // The list size before the push is the index the pin is about to get: the first pin gets
        // 0, the second 1. Ids therefore follow the order in which the members are declared, and
        // reordering them renumbers the pins.
        id_ = static_cast<std::int32_t>(editor->pins_.size());
        editor->pins_.push_back(this);
    }
}

PluginEditorBase::PluginEditorBase() { editorUnderConstruction = this; }

PluginEditorBase::~PluginEditorBase() {
    // Reached with the mark still set when a deriving constructor throws; a later pin would
    // otherwise enrol in a dead editor. The comparison leaves another editor's mark alone.
    if (editorUnderConstruction == this)
        editorUnderConstruction = nullptr;
    releaseInto(dialogHost_);
    releaseInto(editorHost_);
}

void PluginEditorBase::endConstruction() noexcept { editorUnderConstruction = nullptr; }

ReturnCode PluginEditorBase::setHost(api::IUnknown* host) {
    // A hosted editor is finished even when its maker forgot to say so.
    if (editorUnderConstruction == this)
        editorUnderConstruction = nullptr;
    queryInto(host, editorHost_);
    queryInto(host, dialogHost_);
    // Pins hold the host pointer without a reference of their own, so they must be given the new
    // one whenever the slot is refilled, null included.
    for (PinBase* pin : pins_)
        pin->setHost(editorHost_);
    return ReturnCodes::Ok;
}

ReturnCode PluginEditorBase::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                    const std::uint8_t* data) {
    if (pinId < 0 || static_cast<std::size_t>(pinId) >= pins_.size())
        return ReturnCodes::Fail;
    // A null or empty value becomes an empty span: a text or blob pin is cleared, while a
    // fixed-size pin keeps its value because 0 bytes never match its size.
    const std::size_t length = (size > 0 && data != nullptr) ? static_cast<std::size_t>(size) : 0;
    pins_[static_cast<std::size_t>(pinId)]->setFromHost(voice, {data, length});
    return ReturnCodes::Ok;
}

PluginEditor::~PluginEditor() { detachHosts(); }

void PluginEditor::detachHosts() noexcept {
    releaseInto(drawingHost_);
    releaseInto(inputHost_);
    releaseInto(dialogHost_);
    releaseInto(editorHost_);
}

ReturnCode PluginEditor::queryInterface(const api::Guid* iid, void** out) {
    api::IUnknown* face = nullptr;
    // IUnknown is answered through the editor face, because the object has several such bases and
    // callers must get the same address each time they ask.
    if (*iid == api::IEditor::guid || *iid == api::IUnknown::guid)
        face = static_cast<api::IEditor*>(this);
    else if (*iid == api::IInputClient::guid)
        face = static_cast<api::IInputClient*>(this);
    else if (*iid == api::IDrawingClient::guid)
        face = static_cast<api::IDrawingClient*>(this);
    if (face == nullptr)
        return ReturnCodes::NoSupport;
    *out = face;
    addRef();
    return ReturnCodes::Ok;
}

std::int32_t PluginEditor::release() {
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode PluginEditor::setHost(api::IUnknown* host) {
    PluginEditorBase::setHost(host);
    queryInto(host, inputHost_);
    queryInto(host, drawingHost_);
    return ReturnCodes::Ok;
}

ReturnCode PluginEditor::measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) {
    *desired = *available;
    // One unusable side replaces both: 0 by 50 becomes 100 by 100, not 100 by 50.
    if (desired->width <= 0.0f || desired->height <= 0.0f)
        *desired = {100.0f, 100.0f};
    return ReturnCodes::Ok;
}

ReturnCode PluginEditor::arrange(const vorn::drawing::Rect* finalRect) {
    bounds_ = *finalRect;
    return ReturnCodes::Ok;
}

ReturnCode PluginEditor::getClipArea(vorn::drawing::Rect* clipArea) {
    *clipArea = bounds_;
    return ReturnCodes::Ok;
}

}  // namespace vorn::editor
