#include "export/ExportFileReport.h"

void ExportFileReport::fail(ExportFileKind kind, std::wstring path, std::wstring reason)
{
    failures.push_back({kind, std::move(path), std::move(reason)});
}

std::wstring ExportFileReport::extraFilesText() const { return {}; }

std::wstring ExportFileReport::failuresText() const { return {}; }

const wchar_t* ExportFileKindName(ExportFileKind) { return L""; }
