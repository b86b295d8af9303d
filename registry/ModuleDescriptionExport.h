#pragma once

// Writing module descriptions back as module description XML (the Plugin element
// of one description, and its Pin elements), and the small services the document
// side needs around descriptions: making the document object of a description,
// deciding whether a description carried by a document can stand in for the
// registered one, and marking the host controls a description's pins use.
// GUI thread only.

#include <string>

#include "registry/ExportFormatType.h"

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

class CDocOb;
class InterfaceObject;
class Module_Info;

/// Appends one Plugin element for the description to `parent` and returns it; null (nothing appended) for a built-in
/// XML-described kind in format 1. Empty UTF-8 overrides keep the description's own id and name.
tinyxml2::XMLElement* ExportModuleInfo(Module_Info* description, tinyxml2::XMLNode* parent, ExportFormatType format,
                                       const std::string& idOverride = {}, const std::string& nameOverride = {});
/// Appends one Pin element; `expectedId` is the id a reader would give the pin, and the caller adds 1 after each pin.
void SaveModuleInfoPinXml(InterfaceObject* pin, ExportFormatType format, tinyxml2::XMLElement* section,
                          int& expectedId);

/// A new document object for the description from the document layer's maker; null without a maker. A shell
/// plug-in's file is loaded first. The description must not be null.
CDocOb* CreateDocObject(Module_Info* description);

/// Whether document objects made with `stored` can use `registered`: same pins and parameters by id, same input
/// defaults (outputs may differ unless settable; MIDI pins not compared).
bool isCompatibleWith(Module_Info* stored, Module_Info* registered);

/// Sets used[id] for every host control that a GUI, DSP or controller pin is connected to; `used` has one entry
/// per host-control id and nothing is cleared.
void FlagHostControls(Module_Info* description, bool* used);
