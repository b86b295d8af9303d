#pragma once

// Map from a prototype module to its clone (voices) or copy (another master),
// filled while voices and copies are built.

#include <map>

#include "engine/ug_base.h"

class CUGLookupList
{
public:
    /// Records the clone or copy of a module unless the module is already mapped. // [thread that builds the graph]
    void Add(ug_base* module, ug_base* copy) { map_.emplace(module, copy); }
    /// Records every entry of `other`; entries already here stay. // [thread that builds the graph]
    void AddAll(const CUGLookupList& other) { map_.insert(other.map_.begin(), other.map_.end()); }
    /// True when the module is mapped. // [thread that builds the graph]
    bool Contains(ug_base* module) const { return map_.count(module) != 0; }
    /// The mapped clone; unmapped: null for a polyphonic module, the module itself otherwise (shared by all voices). // [thread that builds the graph]
    ug_base* LookupPolyphonic(ug_base* module) const
    {
        const auto it = map_.find(module);
        if (it != map_.end())
            return it->second;
        return (module->flags & UgFlags::POLYPHONIC) ? nullptr : module;
    }
    /// The mapped copy, else the module itself. // [thread that builds the graph]
    ug_base* Lookup2(ug_base* module) const
    {
        const auto it = map_.find(module);
        return it != map_.end() ? it->second : module;
    }

private:
    std::map<ug_base*, ug_base*> map_;
};
