/*
 * Links GUI pins and parameter fields in both directions. Register gives a handle and field a pin,
 * whose number is its index in pinList_ and pinValues_, and pinMap_ leads back from handle and
 * field to the newest such pin. setPin carries a value from a pin to the host, and setParameter
 * carries a change reported by the host out through the pin. The host has to be set before
 * Register can resolve a handle, and initialize asks for the values of the pins registered by
 * then.
 */
#include "modules/GuiPatchAutomator.h"

#include "foundation/RawView.h"
#include "foundation/vorn_ids.h"
#include "registry/UgDatabase.h"
#include "sdk/mvsdk_register.h"

namespace {

const char* const patchAutomatorXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="PatchAutomator" name="PatchAutomator3" category="Debug">
    <GUI />
  </Plugin>
</PluginList>
)XML";

bool registerPatchAutomator() {
    RegisterPluginXml(patchAutomatorXml);
    return mvsdk::Register<GuiPatchAutomator3>::withId(L"PatchAutomator");
}

const bool registered = registerPatchAutomator();

}  // namespace

void mv_static_library_init_GuiPatchAutomator() { (void)registered; }

GuiPatchAutomator3::~GuiPatchAutomator3() {
    if (host_ != nullptr)
        host_->UnRegisterGui2(this);
}

void GuiPatchAutomator3::Sethost(IGuiHost2* host) {
    if (host == host_)
        return;
    // A host left behind would keep calling an automator that may be gone.
    if (host != nullptr && host_ != nullptr)
        host_->UnRegisterGui2(this);
    host_ = host;
    if (host_ != nullptr)
        host_->RegisterGui2(this);
}

std::int32_t GuiPatchAutomator3::Register(std::int32_t moduleHandle, std::int32_t parameterId, std::int32_t field) {
    // The last module and parameter pair is remembered, so registering several fields of one
    // parameter in a row looks up the handle once.
    if (moduleHandle != lastModuleHandle_ || parameterId != lastParameterId_) {
        lastModuleHandle_ = moduleHandle;
        lastParameterId_ = parameterId;
        lastParameterHandle_ = host_ != nullptr ? host_->getParameterHandle(moduleHandle, parameterId) : -1;
    }
    const std::int32_t handle = lastParameterHandle_;
    if (handle == -1)
        return -1;

    // The key holds the handle in its low 32 bits and the field above them: handle 5 with field 2
    // gives 0x200000005.
    const std::uint64_t key = keyOf(handle, field);
    // Every view of one host control shares a pin; a parameter field registered again gets a pin of its own.
    if (parameterId < 0) {
        if (auto found = pinMap_.find(key); found != pinMap_.end())
            return found->second;
    }
    const auto pin = static_cast<std::int32_t>(pinList_.size());
    // For a parameter field registered again this replaces the older pin number, so later host
    // reports go out of the newer pin only.
    pinMap_[key] = pin;
    pinList_.push_back({handle, field});
    // Each value is allocated on its own, so its address stays the same when the vector grows.
    pinValues_.push_back(std::make_unique<MpGuiPin<MpBlob>>());
    initializePin(pin, *pinValues_.back());
    return pin;
}

vorn::ReturnCode GuiPatchAutomator3::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return vorn::ReturnCodes::NoSupport;
    if (iid == vorn::api::iid::IParameterObserver) {
        *returnInterface = static_cast<vorn::api::IParameterObserver*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    // The canvas hosts the automator as a version-2 GUI part.
    return MvGuiInvisibleBase::queryInterface(iid, returnInterface);
}

vorn::ReturnCode GuiPatchAutomator3::initialize() {
    MvGuiInvisibleBase::initialize();
    if (host_ == nullptr)
        return vorn::ReturnCodes::Ok;
    // Pin order, one call per field: a field registered twice is asked once, for its newest pin.
    for (std::size_t pin = 0; pin < pinList_.size(); ++pin) {
        const PinEntry entry = pinList_[pin];
        if (pinMap_[keyOf(entry.parameterHandle, entry.field)] == static_cast<std::int32_t>(pin))
            host_->initializeGui(this, entry.parameterHandle, entry.field);
    }
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode GuiPatchAutomator3::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                            const void* data) {
    // An empty value is valid: size 0 may come with null data.
    if (pinId < 0 || static_cast<std::size_t>(pinId) >= pinList_.size() || size < 0 || (size > 0 && data == nullptr))
        return vorn::ReturnCodes::Fail;
    const PinEntry entry = pinList_[static_cast<std::size_t>(pinId)];
    if (host_ != nullptr)
        host_->setParameterValue(RawView(data, static_cast<std::size_t>(size)), entry.parameterHandle, entry.field,
                                 voice);
    return MvGuiInvisibleBase::setPin(pinId, voice, size, data);
}

std::int32_t GuiPatchAutomator3::setParameter(std::int32_t handle, std::int32_t field, std::int32_t voice,
                                              std::int32_t size, const std::uint8_t* data) {
    // The lookup uses find because operator[] would add an entry of 0 for an unknown field and so
    // lead it to pin 0.
    if (auto found = pinMap_.find(keyOf(handle, field)); found != pinMap_.end())
        pinTransmit(found->second, size, data, voice);
    return vorn::ReturnCodes::Ok;
}
