/*
 * Walks a manager's parameter list by index and stops only at entries that qualify for one module
 * handle. First and Next move the position and then skip forward, while IsDone and Current compare
 * it with the manager's current parameter count.
 */
#include "parameters/PmParameterIterator.h"

#include "parameters/CPatchManager.h"

PmParameterIterator::PmParameterIterator(CPatchManager* manager, int32_t moduleHandle)
    : moduleHandle_(moduleHandle), manager_(manager), position_(manager->parameterCount())
{
}

int32_t PmParameterIterator::First()
{
    position_ = 0;
    skipUnqualified();
    return 0;
}

int32_t PmParameterIterator::Next()
{
    if (position_ < manager_->parameterCount())
        ++position_;
    skipUnqualified();
    return 0;
}

int32_t PmParameterIterator::IsDone(bool* done)
{
    if (done)
        *done = position_ >= manager_->parameterCount();
    return 0;
}

PatchParameter_base* PmParameterIterator::Current()
{
    return position_ < manager_->parameterCount() ? manager_->parameterAt(position_) : nullptr;
}

int32_t PmParameterIterator::Release()
{
    // The object must have been created with new, and the caller's pointer is dead after this
    // call.
    delete this;
    return 0;
}

void PmParameterIterator::skipUnqualified()
{
    while (position_ < manager_->parameterCount() && !qualifies(*manager_->parameterAt(position_)))
        ++position_;
}

bool PmParameterIterator::qualifies(const PatchParameter_base& parameter) const
{
    if (parameter.owner())
        return manager_->isWithin(parameter.owner(), moduleHandle_);
    // A parameter without a module counts only when the handle is that of the module holding this
    // manager's own container.
    PatchManagerDocument* services = patchManagerDocument();
    CContainer* own = manager_->getContainer();
    return services && own && services->moduleHandle(services->containerModule(own)) == moduleHandle_;
}
