#pragma once

// The patch manager inside a real document: the root's manager, modules made from
// descriptions, and a few parameter descriptions to register with them.

#include <memory>
#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"
#include "parameters/PatchParameter_host.h"
#include "registry/InterfaceObject.h"

/// A parameter as read from a file, before its module is bound; counts program changes.
struct SpyParameter : PatchParameter_base
{
    SpyParameter(const void* owner, int32_t id) : PatchParameter_base(owner, id, -1) {}

    void SetProgram() override { ++programCalls; }

    int programCalls = 0;
};

/// Records every field the manager forwards.
struct ObserverLog : vorn::api::IParameterObserver
{
    int32_t setParameter(int32_t handle, int32_t field, int32_t, int32_t, const uint8_t*) override
    {
        calls.emplace_back(handle, field);
        return 0;
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
};

inline parameter_description describeParameter(int32_t id, uint8_t datatype, std::wstring name = L"",
                                               int32_t flags = parameter_description::PERSISTANT)
{
    parameter_description d;
    d.id = id;
    d.datatype = datatype;
    d.name = std::move(name);
    d.flags = flags;
    return d;
}

class PatchManagerTest : public DocumentTest
{
protected:
    CPatchManager& manager() { return *root->my_patch_manager(); }
    UniqueSnowflakeOwner& handles() { return *doc.handleOwner(); }

    PatchParameter_base* registered(CUG* module, int32_t id, uint8_t datatype = DT_FLOAT, std::wstring name = L"")
    {
        parameter_description d = describeParameter(id, datatype, std::move(name));
        return manager().RegisterParameter(module, &d);
    }
    /// Module parameters of the manager, in registry order.
    std::vector<PatchParameter_base*> registry()
    {
        std::vector<PatchParameter_base*> all;
        for (std::size_t i = 0; i < manager().parameterCount(); ++i)
            all.push_back(manager().parameterAt(i));
        return all;
    }
};
