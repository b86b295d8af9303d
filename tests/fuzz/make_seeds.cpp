// Writes the seeds that hold every module kind of the database the programs have:
//
//   fuzz_make_seeds CORPUS_FOLDER
//
// writes CORPUS_FOLDER/fuzz_dsp_patch/every_module_kind.xml (a DSP patch) and
// CORPUS_FOLDER/fuzz_project_file/every_module_kind.morvalent (a project file).
// Run it again after adding module kinds and keep its output in tests/fuzz/corpus.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/conversion.h"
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
    for (const auto& [id, description] : CModuleFactory::Instance()->modules())
    {
        // The DSP patch target refuses a whole patch with a recorder in it (it would write a file).
        const std::string name = WStringToUtf8(id);
        if (!name.empty() && name.find("Recorder") == std::string::npos)
            kinds.push_back(escaped(name));
    }

    std::string patch = "<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules>\n";
    std::string project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
                          "<master_container type=\"Container\" handle=\"1\"><modules>\n";
    int handle = 2;
    for (const std::string& kind : kinds)
    {
        const std::string number = std::to_string(handle++);
        patch += "<Module Type=\"" + kind + "\" Id=\"" + number + "\"/>\n";
        project += "<module type=\"" + kind + "\" handle=\"" + number + "\"/>\n";
    }
    patch += "</Modules></Module></DSP></Document>\n";
    project += "</modules><lines/></master_container></Document>\n";

    const std::filesystem::path folder = argv[1];
    if (!write(folder / "fuzz_dsp_patch" / "every_module_kind.xml", patch) ||
        !write(folder / "fuzz_project_file" / "every_module_kind.morvalent", project))
    {
        std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu module kinds\n", kinds.size());
    return 0;
}
