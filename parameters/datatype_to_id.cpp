/*
 * Maps numeric class ids to creators that build default-constructed parameter objects. The
 * constructor enters the built-in kinds through MVRegisterClass, and CreateObject looks an id up
 * and lets its creator make the object.
 */
#include "parameters/datatype_to_id.h"

#include "parameters/PatchParameter.h"
#include "parameters/PatchParameter_base.h"
#include "parameters/PatchParameter_host.h"

namespace
{
template <class C, int32_t id>
void enterKind(PersistanceFactory& factory)
{
    // Works on the factory passed in, since PersistanceRegister::enter would call Instance while
    // its static is still being constructed, which is undefined behaviour.
    factory.MVRegisterClass(id, new PersistanceRegister<C, id>);
}
} // namespace

// Project files store these ids, so changing one would make existing files create another kind or
// none.
PersistanceFactory::PersistanceFactory()
{
    // Order of entry is fixed: a taken id keeps its first creator.
    enterKind<PatchParameter<std::string, MetaData_filename8>, 12>(*this);
    enterKind<PatchParameter<std::wstring, MetaData_filename>, 1>(*this);
    enterKind<PatchParameter<int32_t, MetaData_enum>, 0>(*this);
    enterKind<PatchParameter<float, MetaData_ranged<float>>, 6>(*this);
    enterKind<PatchParameter<bool, MetaData_none>, 4>(*this);
    enterKind<PatchParameter<int32_t, MetaData_int>, 8>(*this);
    enterKind<PatchParameter<MpBlob, MetaData_none>, 10>(*this);
    enterKind<PatchParameter_host_Program, 25>(*this);
    enterKind<PatchParameter_host_ProgramName, 26>(*this);
    enterKind<PatchParameter_host_ProgramNamesList, 27>(*this);
    enterKind<PatchParameter<std::wstring, MetaData_none>, 29>(*this);
}

PersistanceFactory& PersistanceFactory::Instance()
{
    static PersistanceFactory factory;
    return factory;
}

bool PersistanceFactory::MVRegisterClass(int32_t id, PersistanceRegister_base* creator)
{
    // Taking ownership first means that a refused creator is deleted on return.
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
