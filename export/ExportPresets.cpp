#include "export/ExportPresets.h"

ExportPresetList CollectPresetsFromFolder(const std::wstring&) { return {}; }

ExportPresetList CollectPresetsFromPrograms(CPatchManager&, int32_t, int32_t) { return {}; }

std::filesystem::path VstPresetFolder(const ExportPresetTargets& targets) { return targets.documents; }

std::filesystem::path AuPresetFolder(const ExportPresetTargets& targets) { return targets.macExportFolder; }

void WriteExportPresets(const ExportPresetList&, const ExportPresetTargets&, DocumentApplication*, ExportFileReport&)
{
}

void ExportPresets(CContainer*, CContainer*, const std::wstring&, int32_t, const ExportPresetTargets&,
                   DocumentApplication*, ExportFileReport&)
{
}
