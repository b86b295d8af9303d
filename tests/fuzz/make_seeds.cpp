// Writes the seeds that hold every module kind of the database the programs have:
//
//   fuzz_make_seeds CORPUS_FOLDER
//
// writes CORPUS_FOLDER/fuzz_project_file/every_module_kind.morvalent (a project file) and
// CORPUS_FOLDER/fuzz_dsp_patch/every_module_kind_<n>.xml (DSP patches no larger than the
// target builds; together they hold every kind).
// Run it again after adding module kinds and keep its output in tests/fuzz/corpus.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/conversion.h"
#include "fuzz/DspPatchBounds.h"
#include "fuzz/FuzzStartup.h"
#include "registry/UgDatabase.h"

namespace
{
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 1;
    }
    fuzz::startAsThePrograms();
    std::vector<std::string> kinds;
    std::vector<std::string> builtKinds; // the DSP patch target refuses a patch with a recorder (it writes a file)
    for (const auto& [id, description] : CModuleFactory::Instance()->modules())
    {
        const std::string name = WStringToUtf8(id);
        if (name.empty())
            continue;
        kinds.push_back(escaped(name));
        if (name.find("Recorder") == std::string::npos)
            builtKinds.push_back(escaped(name));
    }

    std::string project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
                          "<master_container type=\"Container\" handle=\"1\"><modules>\n";
    for (size_t i = 0; i < kinds.size(); ++i)
        project += "<module type=\"" + kinds[i] + "\" handle=\"" + std::to_string(i + 2) + "\"/>\n";
    project += "</modules><lines/></master_container></Document>\n";

    const std::filesystem::path folder = argv[1];
    bool written = write(folder / "fuzz_project_file" / "every_module_kind.morvalent", project);
    // Each patch: its container and as many kinds as the target builds with it.
    const size_t perPatch = static_cast<size_t>(fuzz::maxPatchModules - 1);
    for (size_t first = 0, n = 1; first < builtKinds.size(); first += perPatch, ++n)
    {
        std::string patch = "<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules>\n";
        for (size_t i = first; i < std::min(builtKinds.size(), first + perPatch); ++i)
            patch += "<Module Type=\"" + builtKinds[i] + "\" Id=\"" + std::to_string(i - first + 2) + "\"/>\n";
        patch += "</Modules></Module></DSP></Document>\n";
        written = write(folder / "fuzz_dsp_patch" / ("every_module_kind_" + std::to_string(n) + ".xml"), patch) &&
                  written;
    }
    if (!written)
    {
        std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu module kinds\n", kinds.size());
    return 0;
}
