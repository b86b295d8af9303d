#include "export/ExportBundleFiles.h"

std::wstring ExportFolderName(const std::wstring& name, const std::wstring&) { return name; }

ExportShipment CollectExportFiles(CModuleFactory&, CMorvalentDocBase*, CContainer*, VornResourceManager&,
                                  const std::wstring&, ExportFileReport&)
{
    return {};
}

void PlaceExportFiles(const ExportShipment&, const ExportBundleTargets&, DocumentApplication*, ExportFileReport&) {}

void WriteExportResources(const std::map<std::string, std::string>&, const std::vector<std::filesystem::path>&,
                          const std::filesystem::path&, std::vector<std::string>&, ExportFileReport&)
{
}
