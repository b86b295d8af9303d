#pragma once

// What the patch manager needs of the document above it: handles, the module
// tree, notifications and the application. The manager keeps modules and
// containers as opaque owners; the document layer installs these services at
// start-up (installDocumentServices). Without them (bare tests) the manager works
// on its own registry: no handle owner, no tree above a module, nothing notified.
//
// GUI thread only.

#include <cstdint>

class CContainer;
class CPatchManager;
class Module_Info;
class UniqueSnowflake;
class UniqueSnowflakeOwner;

/// A module or container as the manager keeps it: a `CUG*` converted to `const void*`.
using ModuleRef = const void*;

class PatchManagerDocument
{
public:
    virtual ~PatchManagerDocument() = default;

    /// The handle owner of the container's document; null outside a document. // [GUI thread]
    virtual UniqueSnowflakeOwner* handleOwner(CContainer* container) = 0;
    /// True while the container's document deletes everything in it. // [GUI thread]
    virtual bool isDeletingContents(CContainer* container) = 0;
    /// The container as a module reference (its `CUG` part). // [GUI thread]
    virtual ModuleRef containerModule(CContainer* container) = 0;
    /// The module as a container, or null when it is none. // [GUI thread]
    virtual CContainer* moduleContainer(ModuleRef module) = 0;
    /// The module, when the object is one; else null. // [GUI thread]
    virtual ModuleRef objectModule(UniqueSnowflake* object) = 0;
    /// The module's handle; -1 for null. // [GUI thread]
    virtual int32_t moduleHandle(ModuleRef module) = 0;
    /// The container that holds the module; null at the top. // [GUI thread]
    virtual CContainer* parentContainer(ModuleRef module) = 0;
    /// The manager that answers for the module now. // [GUI thread]
    virtual CPatchManager* patchManagerFor(ModuleRef module) = 0;
    /// The container whose note source drives the voices of this one. // [GUI thread]
    virtual CContainer* voiceControlContainer(CContainer* container) = 0;
    /// The module's description; null without one. // [GUI thread]
    virtual Module_Info* moduleInfo(ModuleRef module) = 0;

    /// Tells the module's observers a parameter of it came or went (code 24). // [GUI thread]
    virtual void notifyModule(ModuleRef module, int32_t code) = 0;
    /// Sends the container a parameter-change notification. // [GUI thread]
    virtual void notifyParameterChange(CContainer* container, int32_t code) = 0;
    /// Tells the observers of the container's application. // [GUI thread]
    virtual void notifyApplication(CContainer* container, int32_t code, void* data) = 0;
    /// Runs the queue step of the application's tick. // [GUI thread]
    virtual void serviceQueues(CContainer* container) = 0;
    /// Forwards a module's message to its engine side; 0 when nothing was sent. // [GUI thread]
    virtual int32_t sendSdkMessageToAudio(CContainer* container, int32_t handle, int32_t id, int32_t size,
                                          const void* data) = 0;
    /// Resolves a file name into the caller's buffer. // [GUI thread]
    virtual int32_t resolveFilename(CContainer* container, const wchar_t* name, int32_t capacity,
                                    wchar_t* result) = 0;
    /// The controller of the module with that handle, when it hosts one; else null. // [GUI thread]
    virtual void* controllerOf(CContainer* container, int32_t moduleHandle) = 0;
    /// Hands a patch command to the container. // [GUI thread]
    virtual void doHostCommand(CContainer* container, int32_t command) = 0;
};

/// Installs the document layer's services (process-wide; null removes them). // [GUI thread]
void setPatchManagerDocument(PatchManagerDocument* services);
/// The installed services, or null. // [GUI thread]
PatchManagerDocument* patchManagerDocument();
