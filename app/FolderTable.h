#pragma once

// The folder table's row type and the one-time install of the factory prefabs.

#include <filesystem>
#include <string>
#include <vector>

/// One row of the folder table: a kind of file, its extensions and folders.
struct folder_info
{
    std::vector<std::wstring> extensions; ///< lower case, without the dot; "*" stands for every file
    std::wstring description;             ///< what a file dialog shows for these extensions
    std::wstring folder;                  ///< the configured folder of this kind
    std::wstring lastFolder;              ///< where the next file dialog of this kind opens
};

/// Copies the factory prefabs beside the program into the user's prefab folder
/// when they are not installed yet; reports nothing. // [GUI thread]
void CopyInitialPrefabs();

/// The same with the folders given: `factoryFolder` holds the factory prefabs,
/// `projectsFolder` the marker ".resource_version" and the user's "Prefabs".
/// Only files the user's folder lacks are copied: the user's edits stay. // [GUI thread]
void CopyInitialPrefabs(const std::filesystem::path& factoryFolder, const std::filesystem::path& projectsFolder);
