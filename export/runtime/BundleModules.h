#pragma once

// The module plug-in files a design uses travel in its bundle's
// "Contents/PlugIns" folder, and the module database names each by file name.
// A damaged or edited database must not make the plug-in load code from
// anywhere else, and a missing or broken file must refuse the processor rather
// than leave a silent gap in the patch.

#include <filesystem>
#include <string>

class CModuleFactory;

namespace vorn_runtime
{

/// Loads the file of every registered plug-in-file kind from `plugIns` and checks it hands out a factory;
/// false with `error` naming the first that names a file elsewhere or cannot be loaded. // [engine-build thread]
bool loadBundleModules(CModuleFactory& registry, const std::filesystem::path& plugIns, std::string& error);

} // namespace vorn_runtime
