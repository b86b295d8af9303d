/*
 * Gives controllers a default base that counts its own references, holds the host face won in
 * setHost until a later setHost or the destructor, and answers the remaining calls with success
 * and no effect.
 */
#include "sdk/VornSdkController.h"

namespace VornSdk {

Controller::~Controller() {
    if (host_)
        host_->release();
}

vorn::ReturnCode Controller::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid == vorn::MP_IID_CONTROLLER || iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::IMpController*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

std::int32_t Controller::addRef() {
    return ++references_;
}

std::int32_t Controller::release() {
    const std::int32_t left = --references_;
    // The count is returned from a local because the object's members are gone after the delete.
    if (left == 0)
        delete this;
    return left;
}

vorn::ReturnCode Controller::setHost(vorn::IMpUnknown* host) {
    void* face = nullptr;
    // The query comes before any change, so a failed call leaves the earlier host and handle in
    // place.
    if (!host || host->queryInterface(vorn::MP_IID_CONTROLLER_HOST, &face) != vorn::ReturnCodes::Ok || !face)
        return vorn::ReturnCodes::NoSupport;
    // The new face already carries its reference here, so setting the same host twice cannot drop
    // its count to zero in between.
    if (host_)
        host_->release();
    host_ = static_cast<vorn::IMpControllerHost*>(face);
    host_->getHandle(moduleHandle_);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::setParameter(std::int32_t, std::int32_t, std::int32_t, const void*, std::int32_t) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::preSaveState() {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::open() {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::setPinDefault(std::int32_t, std::int32_t, const char*) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::setPin(std::int32_t, std::int32_t, std::int64_t, const void*) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::notifyPin(std::int32_t, std::int32_t) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Controller::onDelete() {
    return vorn::ReturnCodes::Ok;
}

}  // namespace VornSdk
