#pragma once

// The six documents an exported plug-in carries: who made it and how hosts
// see it (factory), its parameters and per-module controller data, its panel
// (GUI), its pins and parameters in the Vorn plug-in form (descriptor), its
// engine patch (scrambled) and the descriptions of the modules it uses.
//
// GUI thread only.

#include <string>

#include "export/PluginVersion.h"

class CContainer;
class CMorvalentDocBase;
class IPlug;

/// What an export works out once and every later step uses.
struct ExportIdentity
{
    std::wstring fileName;    ///< the plug-in file's stem
    std::wstring productName; ///< the product name's stem, the file name when empty
    PluginVersion version;
    bool instrument = false;
    IPlug* midiInput = nullptr; ///< the exported container's first MIDI input, or null
    std::string auType;         ///< "aumu", "aumf" or "aufx"
    std::string vendorName;     ///< UTF-8
    std::string vendorCode;     ///< four characters
    std::string vendorEmail;    ///< UTF-8; no setting holds one yet
    std::string vendorWebsite;  ///< UTF-8; used when the document names no web site
};

/// The documents as UTF-8 bytes, ready to be written.
struct PluginDocuments
{
    std::string factory;    ///< factory.mv.xml
    std::string parameters; ///< parameters.mv.xml
    std::string gui;        ///< gui.mv.json
    std::string descriptor; ///< plugin.vorn.xml
    std::string dsp;        ///< dsp.mv.xml, scrambled
    std::string database;   ///< database.mv.xml
};

/// The Audio Unit type of a plug-in: "aumu" for an instrument, "aumf" for an effect with MIDI input, else "aufx".
std::string AudioUnitType(bool instrument, bool midiInput);

/// Builds the six documents of the prepared document's exported container, in the order whose module
/// exports mark the descriptions the database then holds. Changes nothing in the document but the
/// serialise marks and the parameter numbers the parameters pass gives out. // [GUI thread]
PluginDocuments BuildPluginDocuments(CMorvalentDocBase& document, CContainer& container,
                                     const ExportIdentity& identity);
