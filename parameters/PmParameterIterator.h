#pragma once

// A walk over one manager's parameters that belong to a module or container:
// those whose module is it or lies inside it at any depth, and, for the
// manager's own container, also those without a module.

#include <cstddef>
#include <cstdint>

#include "parameters/IGuiHost2.h"

class CPatchManager;

class PmParameterIterator final : public IGuiHostParameterIterator
{
public:
    /// Positioned nowhere until First. // [GUI thread]
    PmParameterIterator(CPatchManager* manager, int32_t moduleHandle);

    int32_t First() override;
    int32_t Next() override;
    int32_t IsDone(bool* done) override;
    /// The parameter at the position; null past the end. // [GUI thread]
    PatchParameter_base* Current() override;
    int32_t Release() override;

private:
    ~PmParameterIterator() override = default;
    void skipUnqualified();
    bool qualifies(const PatchParameter_base& parameter) const;

    int32_t moduleHandle_;
    CPatchManager* manager_;
    std::size_t position_ = 0;
};
