#pragma once

// The persistence factory: recreates a parameter kind from the class id a project
// file stores in its `type` attribute. The editor's kinds are entered when the
// factory is made (a static initialiser in a static library could be dropped by
// the linker); the map is only read afterwards, so reads take no lock.

#include <cstdint>
#include <map>
#include <memory>

class PatchParameter_base;

class PersistanceRegister_base
{
public:
    virtual ~PersistanceRegister_base() = default;
    /// A new default-constructed object of the creator's kind; the caller owns it. // [GUI thread, rebuild thread]
    virtual PatchParameter_base* CreateObject() = 0;
};

class PersistanceFactory
{
public:
    /// The process-wide factory, made on first use. // [any thread]
    static PersistanceFactory& Instance();

    /// Enters the creator under `id` and takes ownership; false, and the creator is deleted, when the id is taken.
    /// // [static initialisation]
    bool MVRegisterClass(int32_t id, PersistanceRegister_base* creator);
    /// A new object of the kind entered under `id`, or null when no creator has it. // [GUI thread, rebuild thread]
    PatchParameter_base* CreateObject(int32_t id) const;

private:
    PersistanceFactory();
    std::map<int32_t, std::unique_ptr<PersistanceRegister_base>> creators_;
};

/// The creator of kind `C`, entered under `id` once by a static initialiser of that kind.
template <class C, int32_t id>
class PersistanceRegister final : public PersistanceRegister_base
{
public:
    /// Enters a new creator of `C`; false when the id is taken. // [static initialisation]
    static bool enter() { return PersistanceFactory::Instance().MVRegisterClass(id, new PersistanceRegister<C, id>); }

    PatchParameter_base* CreateObject() override { return new C; }
};
