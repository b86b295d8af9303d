#pragma once

// What a parameter needs of the layers above it (the document and the
// application): the engine queues, the modified marks and what it asks of its
// module. Those layers install an implementation at start-up; until then every
// answer is the harmless one of an editor whose engine does not run.
//
// GUI thread only.

#include <cstdint>
#include <string>

class CPatchManager;
class PatchParameter_base;

namespace vorn::hosting
{
class IWriteableQue;
class QueuedUsers;
} // namespace vorn::hosting

class ParameterServices
{
public:
    virtual ~ParameterServices() = default;

    /// The GUI-to-engine queue of the manager's application while the engine runs, else null. // [GUI thread]
    virtual vorn::hosting::IWriteableQue* MessageQueToDsp(CPatchManager& manager) { (void)manager; return nullptr; }
    /// The waiting senders of that queue while the engine runs, else null. // [GUI thread]
    virtual vorn::hosting::QueuedUsers* PendingDspClients(CPatchManager& manager) { (void)manager; return nullptr; }
    /// Marks the manager's document modified. // [GUI thread]
    virtual void setDocModified(CPatchManager& manager) { (void)manager; }
    /// Marks the engine graph stale, so that it is rebuilt. // [GUI thread]
    virtual void invalidateDsp(CPatchManager& manager) { (void)manager; }
    /// The application's observers hear code 73: the parameter's edit dialog was asked for. // [GUI thread]
    virtual void editParameter(CPatchManager& manager, PatchParameter_base& parameter) { (void)manager, (void)parameter; }

    /// Whether the module's container ignores program changes. // [GUI thread]
    virtual bool containerIgnoresProgramChange(const void* module) { (void)module; return false; }
    /// The module's path in the document. // [GUI thread]
    virtual std::wstring modulePath(const void* module) { (void)module; return {}; }
    /// The module's handle; -1 for none. // [GUI thread]
    virtual int32_t moduleHandle(const void* module) { (void)module; return -1; }
    /// A clipboard copy is being written. // [GUI thread]
    virtual bool serialiseCopyMode() { return false; }
    /// Whether the module is part of the copy being written. // [GUI thread]
    virtual bool isCopyTagged(const void* module) { (void)module; return false; }
    /// The id of the module's description ("Slider"). // [GUI thread]
    virtual std::wstring moduleTypeId(const void* module) { (void)module; return {}; }
    /// The default text of the module's pin of that name; false when it has no such pin. // [GUI thread]
    virtual bool pinDefault(const void* module, const std::wstring& pinName, std::wstring& text)
    {
        (void)module, (void)pinName, (void)text;
        return false;
    }
};

/// The installed services, or the defaults. // [GUI thread]
ParameterServices& parameterServices();
/// Installs services (not owned; null restores the defaults). // [GUI thread, start-up]
void installParameterServices(ParameterServices* services);
