/*
 * Turns the asynchronous results of dialogs into calls of function objects: 0 runs the success
 * function, any other code the cancel function where there is one, while a stock dialog passes on
 * its button. The text callback lives in its owner, so show() gives the editor a counted Link that
 * forwards reports until detached; onChanged gathers the text and onComplete delivers it. The
 * other callbacks are counted themselves.
 */
#include "foundation/sdk_callbacks.h"

#include <utility>

namespace vorn::sdk {
namespace {

using ReturnCodes::Ok;

// An empty function object would throw when called; both are always callable.
template <class Function>
Function orNothing(Function function) {
    // The fallback is a generic lambda taking any arguments, so it fits each signature used here,
    // from void() to void(const std::string&).
    if (!function)
        function = [](auto&&...) {};
    return function;
}

}  // namespace

// ---------------------------------------------------------------------------
// TextEditCallback

// What the editor holds: counted, so it may outlive the TextEditCallback,
// after which it forwards nothing.
class TextEditCallback::Link final : public RefCounted<Link, api::ITextEditCallback> {
public:
    explicit Link(TextEditCallback* owner) : owner_(owner) {}

    void detach() { owner_ = nullptr; }

    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override {
        return answerQuery<api::ITextEditCallback>(this, *iid, returnInterface);
    }
    ReturnCode onChanged(const char* text) override { return owner_ ? owner_->onChanged(text) : Ok; }
    ReturnCode onComplete(ReturnCode result) override { return owner_ ? owner_->onComplete(result) : Ok; }

private:
    // The base's release() deletes the Link and needs access to the private destructor.
    friend RefCounted;
    ~Link() = default;

    TextEditCallback* owner_;
};

TextEditCallback::TextEditCallback(std::function<void(const std::string&)> onComplete,
                                   std::function<void()> onCancel)
    : onComplete_(orNothing(std::move(onComplete))), onCancel_(orNothing(std::move(onCancel))) {}

TextEditCallback::~TextEditCallback() {
    if (link_ != nullptr) {
        // Detach comes first: release() may delete the link, and if the editor still holds it, a
        // late report must find no owner.
        link_->detach();
        link_->release();
    }
}

ReturnCode TextEditCallback::show(api::ITextEdit* editor) {
    // A new edit replaces the last one: its editor no longer reports here.
    if (link_ != nullptr) {
        link_->detach();
        link_->release();
    }
    // The initial count of 1 belongs to this object. link_ is set before showAsync, so a report
    // made during that call already arrives here.
    link_ = new Link(this);
    return editor->showAsync(link_);
}

ReturnCode TextEditCallback::queryInterface(const api::Guid* iid, void** returnInterface) {
    // addRef() counts nothing here, so a pointer obtained this way does not keep the object alive.
    return answerQuery<api::ITextEditCallback>(this, *iid, returnInterface);
}

ReturnCode TextEditCallback::onChanged(const char* text) {
    // A std::string must not be assigned a null pointer, so null becomes empty text.
    text_ = text != nullptr ? text : "";
    return Ok;
}

ReturnCode TextEditCallback::onComplete(ReturnCode result) {
    // Cancel (-3) and Fail (-1) both run the cancel function, which does not get the kept text.
    if (result == Ok)
        onComplete_(text_);
    else
        onCancel_();
    return Ok;
}

// ---------------------------------------------------------------------------
// PopupMenuCallback

PopupMenuCallback::PopupMenuCallback(std::function<void(std::int32_t)> onSelected, std::function<void()> onCancel)
    : onSelected_(orNothing(std::move(onSelected))), onCancel_(orNothing(std::move(onCancel))) {}

ReturnCode PopupMenuCallback::queryInterface(const api::Guid* iid, void** returnInterface) {
    // Success adds a reference, taking a new object from 1 to 2, so asker and creator each owe a
    // release().
    return answerQuery<api::IPopupMenuCallback>(this, *iid, returnInterface);
}

ReturnCode PopupMenuCallback::onComplete(ReturnCode result, std::int32_t selectedId) {
    if (result == Ok)
        onSelected_(selectedId);
    else
        onCancel_();
    return Ok;
}

// ---------------------------------------------------------------------------
// FileDialogCallback

FileDialogCallback::FileDialogCallback(std::function<void(const std::string&)> onChosen,
                                       std::function<void()> onCancel)
    : onChosen_(orNothing(std::move(onChosen))), onCancel_(orNothing(std::move(onCancel))) {}

ReturnCode FileDialogCallback::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerQuery<api::IFileDialogCallback>(this, *iid, returnInterface);
}

ReturnCode FileDialogCallback::onComplete(ReturnCode result, const char* path) {
    // A null path with result 0 still counts as chosen and arrives as an empty string.
    if (result == Ok)
        onChosen_(std::string(path != nullptr ? path : ""));
    else
        onCancel_();
    return Ok;
}

// ---------------------------------------------------------------------------
// StockDialogCallback

StockDialogCallback::StockDialogCallback(std::function<void(api::StockDialogButton)> onButton)
    : onButton_(orNothing(std::move(onButton))) {}

ReturnCode StockDialogCallback::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerQuery<api::IStockDialogCallback>(this, *iid, returnInterface);
}

ReturnCode StockDialogCallback::onComplete(api::StockDialogButton button) {
    // Cancel (1) and No (3) arrive here like Ok (0); the function must tell them apart.
    onButton_(button);
    return Ok;
}

// ---------------------------------------------------------------------------
// ColorDialogCallback

ColorDialogCallback::ColorDialogCallback(std::function<void(drawing::Color)> onPicked)
    : onPicked_(orNothing(std::move(onPicked))) {}

ReturnCode ColorDialogCallback::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerQuery<api::IColorDialogCallback>(this, *iid, returnInterface);
}

ReturnCode ColorDialogCallback::onComplete(ReturnCode result, drawing::Color color) {
    // The caller is not told of a cancel.
    if (result == Ok)
        onPicked_(color);
    return Ok;
}

}  // namespace vorn::sdk
