#pragma once

// "Fixed Values" and its typed variants: any number of outputs, each holding
// the constant the user set as its default. They announce their values once
// when the graph starts and sleep for good.

#include <vector>

#include "engine/ug_base.h"
#include "foundation/EPlugDataType.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_fixed_values();

/// One duplicated output "Spare Value" of the datatype the kind names.
class ug_fixed_values_base : public ug_base
{
public:
    explicit ug_fixed_values_base(EPlugDataType datatype) noexcept : datatype_(datatype) {}

    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Storage for every output, so each can hold its default. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
    /// Sleeps, then reports every audio output static and sends every other output's value. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A voice clone holding the same values. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;

    EPlugDataType datatype() const noexcept { return datatype_; }

private:
    EPlugDataType datatype_;
};

/// "Fixed Values": audio outputs, each a constant voltage.
class ug_fixed_values : public ug_fixed_values_base
{
public:
    ug_fixed_values() noexcept : ug_fixed_values_base(DT_AUDIO) {}
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Audio outputs get buffers; their defaults make them constant pins. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
};

/// The typed variants: text, float, int and bool outputs.
template <EPlugDataType Datatype>
class ug_fixed_values_typed : public ug_fixed_values_base
{
public:
    ug_fixed_values_typed() noexcept : ug_fixed_values_base(Datatype) {}
    static ug_base* CreateObject() { return new ug_fixed_values_typed; }
    ug_base* Create() override { return new ug_fixed_values_typed; }
};

using ug_fixed_values_text = ug_fixed_values_typed<DT_TEXT>;
using ug_fixed_values_float = ug_fixed_values_typed<DT_FLOAT>;
using ug_fixed_values_int = ug_fixed_values_typed<DT_INT>;
using ug_fixed_values_bool = ug_fixed_values_typed<DT_BOOL>;
