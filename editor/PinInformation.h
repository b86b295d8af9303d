#pragma once
// The pin list a current-interface GUI object can ask its host for: each
// reported pin's direction and datatype, in order.

#include "foundation/vorn_processor_api.h"

#include <cstdint>
#include <vector>

namespace morvalent {

class PinInformation final : public IPinsCallback {
public:
    struct Pin {
        std::int32_t direction;
        std::int32_t datatype;
    };

    /// Counted from 1; the last release deletes it. // [GUI thread]
    PinInformation() = default;
    virtual ~PinInformation() = default;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    vorn::ReturnCode onPin(vorn::PinDirection direction, vorn::PinDatatype datatype) override;

    std::vector<Pin> pins;

private:
    std::int32_t refCount_ = 1;
};

}  // namespace morvalent
