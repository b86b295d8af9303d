// Writes the seeds that hold every module kind of the database the programs have:
//
//   fuzz_make_seeds CORPUS_FOLDER
//
// writes CORPUS_FOLDER/fuzz_project_file/every_module_kind.morvalent (a project file) and
// CORPUS_FOLDER/fuzz_dsp_patch/every_module_kind_<n>.xml (DSP patches no larger than the
// target builds; together they hold every kind).
// Run it again after adding module kinds and keep its output in tests/fuzz/corpus.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/DspPatchBounds.h"
#include "fuzz/FuzzStartup.h"

namespace
{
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
    const std::vector<std::string> kinds = fuzz::moduleKindIds();
    std::vector<std::string> builtKinds; // the DSP patch target refuses a patch with a recorder (it writes a file)
    for (const std::string& kind : kinds)
    {
        if (!fuzz::kindWritesFiles(kind))
            builtKinds.push_back(kind);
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
        const std::string patch = fuzz::everyKindPatch(builtKinds, first, perPatch);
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
