#include "parameters/datatype_to_id.h"

#include "parameters/PatchParameter_base.h"

PersistanceFactory& PersistanceFactory::Instance()
{
    static PersistanceFactory factory;
    return factory;
}

bool PersistanceFactory::MVRegisterClass(int32_t id, PersistanceRegister_base* creator)
{
    std::unique_ptr<PersistanceRegister_base> owned(creator);
    if (!owned || creators_.count(id) != 0)
        return false;
    creators_.emplace(id, std::move(owned));
    return true;
}

PatchParameter_base* PersistanceFactory::CreateObject(int32_t id) const
{
    auto it = creators_.find(id);
    return it == creators_.end() ? nullptr : it->second->CreateObject();
}
