/*
 * Makes a uniquely named folder under the system's temporary directory and gives tests byte-exact
 * reading and writing in it.
 */
#pragma once

// A scratch folder for one test's preset files, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class PresetFolder
{
public:
    PresetFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-presets-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so the pattern is the real path
        // only after success.
        if (::mkdtemp(pattern.data()))
            folder = pattern;
    }
    ~PresetFolder()
    {
        // With an error code remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    std::filesystem::path path(const std::string& name) const { return folder / name; }
    std::wstring wide(const std::string& name) const { return path(name).wstring(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// The names in the folder, sorted, each followed by ";".
    std::string listing() const
    {
        // Directory iteration has no fixed order; the set sorts, so files b and a give "a;b;".
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        std::string text;
        for (const std::string& name : names)
            text += name + ";";
        return text;
    }

    std::filesystem::path folder;
};
