/*
 * Keeps a private copy of text given as bytes and a length, and returns it as a byte count and a
 * terminated pointer.
 */
#include "foundation/return_string.h"

#include "foundation/root_operations.h"

namespace vorn {

ReturnCode ReturnString::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerQuery<api::IString>(this, *iid, returnInterface);
}

ReturnCode ReturnString::setData(const char* data, std::int32_t size) {
    if (data == nullptr || size < 1)
        text_.clear();
    else
        text_.assign(data, static_cast<std::size_t>(size));
    return ReturnCodes::Ok;
}

std::int32_t ReturnString::getSize() {
    return static_cast<std::int32_t>(text_.size());
}

const char* ReturnString::getData() {
    // The pointer holds only until the text next changes or this object ends.
    return text_.c_str();
}

}  // namespace vorn
