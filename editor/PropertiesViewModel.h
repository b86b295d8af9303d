#pragma once
// The model behind the properties panel: follows the one document object whose
// properties are shown, keeps the text states of its panel rectangle and pin
// names, routes every field change of the object's patch manager to the binding
// that shows it, and asks the panel to rebuild. It holds no views.

#include <cstdint>
#include <map>
#include <string>

#include "editor/ParameterBindings.h"
#include "foundation/Notifier.h"
#include "foundation/vorn_api.h"
#include "parameters/IGuiHost2.h"
#include "uikit/state.h"

class CContainer;
class CDocOb;
class CPatchManager;
class IPlug;

class PropertiesViewModel : public vorn_forms::IObservableObject, public Notifiable, public vorn::api::IParameterObserver
{
public:
    PropertiesViewModel() = default;
    /// Leaves the patch manager; the notifiers are left by the Notifiable part. // [GUI thread]
    ~PropertiesViewModel() override;

    /// 8 going away, 10 pin renamed, 11 show an object, 17/18 child added/removed, 24 parameters changed,
    /// 34 panel rectangle moved. // [GUI thread]
    void OnNotify(Notifier* sender, int32_t code, void* data) override;
    /// Hands the field to its binding, if any; always 0. // [GUI thread]
    int32_t setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const uint8_t* data) override;
    /// The parameter-observer face for its id and the root id (0), else null and -2. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out);
    /// The panel alone decides the model's life. // [GUI thread]
    int32_t addRef() { return 1; }
    /// [GUI thread]
    int32_t release() { return 1; }

    /// The shown module's panel rectangle as left, top, width, height texts. // [GUI thread]
    void refreshLayoutStates();
    /// The current names of the shown module's pins that have a name state. // [GUI thread]
    void refreshPinNameStates();

    /// [GUI thread]
    CDocOb* currentObject() const { return current; }
    /// [GUI thread]
    CPatchManager* registeredPatchManager() const { return patchManager; }
    /// [GUI thread]
    CContainer* observedContainer() const { return container; }

    bool rebuildPending = true;
    int32_t panelThemeMode = 0;
    ParameterBindingMap bindings;
    vorn_forms::State<std::string> layoutX;
    vorn_forms::State<std::string> layoutY;
    vorn_forms::State<std::string> layoutWidth;
    vorn_forms::State<std::string> layoutHeight;
    std::map<IPlug*, vorn_forms::State<std::string>> pinNames;

private:
    void select(CDocOb* object);
    void requestRebuild();
    /// Observes the manager that answers for the current module now; true when it changed.
    bool followPatchManager();
    void leavePatchManager();
    void leaveContainer();

    CDocOb* current = nullptr;             // not owned
    CPatchManager* patchManager = nullptr; // not owned
    CContainer* container = nullptr;       // not owned
    // The patch manager goes with the observed container (its own or the shown
    // child container's), so it must not be called once the container goes.
    bool patchManagerGoesWithContainer = false;
};
