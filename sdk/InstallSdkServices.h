#pragma once
// Puts the module SDK's engine wrappers and plug-in-file descriptions into the
// module database (CModuleFactory::setSdkServices), which sits below the SDK and
// cannot name them itself. The program calls it once at start-up, before the
// first module scan, cache read or engine build; tests call it too.
//
// A static initialiser would not do: the registry's slot is constant-initialised,
// so order is no problem, but nothing would pull such an initialiser out of the
// static SDK library into the program.

/// Installs the older- and current-interface wrappers (ug_plugin3, ug_vorn), the
/// plug-in-file description (Module_Info3) and its holder lookup. Calling it again changes nothing. [GUI thread, before the first scan or build]
void installSdkServices();
