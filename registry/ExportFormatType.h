#pragma once

// What an export writes. The number is passed down through every writer of the
// document, the engine patch and the module descriptions, which each write the
// parts that form needs.

#include <cstdint>

enum ExportFormatType : int32_t
{
    EXPORT_ENGINE_PATCH = 0,        ///< live engine patch
    EXPORT_PLUGIN_PATCH = 1,        ///< engine patch and module database of an exported plug-in
    EXPORT_STRUCTURE_VIEW = 2,      ///< structure-view model
    EXPORT_PANEL_VIEW = 3,          ///< panel-view model
    EXPORT_PLUGIN_GUI = 4,          ///< GUI model of an exported plug-in
    EXPORT_PLUGIN_PARAMETERS = 5,   ///< parameters of an exported plug-in
    EXPORT_PLUGIN_MODULE_PASS = 6,  ///< per-module pass of the plug-in export
    EXPORT_MODULE_SKELETON = 7,     ///< description in the source skeleton of a new module
    EXPORT_DOCUMENT = 8,            ///< project file, undo snapshot and clipboard
    EXPORT_MODULE_CACHE = 9,        ///< module cache file
};
