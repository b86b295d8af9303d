/*
 * Keeps the list of files that failed and the list of extra files that were shipped, and turns
 * each into a text block. A block opens with two line breaks and is empty when its list is, so
 * both can be appended to a message without testing first.
 */
#include "export/ExportFileReport.h"

void ExportFileReport::fail(ExportFileKind kind, std::wstring path, std::wstring reason)
{
    failures.push_back({kind, std::move(path), std::move(reason)});
}

std::wstring ExportFileReport::extraFilesText() const
{
    if (extraFiles.empty())
        return {};
    std::wstring text = L"\n\nExtra files shipped:";
    for (const ShippedExtraFile& file : extraFiles)
        text += L"\n" + file.name + L" <- " + file.source;
    return text;
}

std::wstring ExportFileReport::failuresText() const
{
    if (failures.empty())
        return {};
    std::wstring text = L"\n\nThese files could not be exported:";
    for (const ExportFileFailure& failure : failures)
    {
        text += L"\n";
        text += ExportFileKindName(failure.kind);
        text += L": " + failure.path;
        if (!failure.reason.empty())
            text += L" (" + failure.reason + L")";
    }
    return text;
}

const wchar_t* ExportFileKindName(ExportFileKind kind)
{
    switch (kind)
    {
    case ExportFileKind::Module: return L"Module";
    case ExportFileKind::ExtraFile: return L"Extra file";
    case ExportFileKind::Resource: return L"Resource";
    case ExportFileKind::Preset: return L"Preset";
    case ExportFileKind::Document: return L"Document";
    case ExportFileKind::Log: return L"Log";
    case ExportFileKind::Binary: return L"Binary";
    case ExportFileKind::BundleFile: return L"Bundle file";
    case ExportFileKind::ProjectFile: return L"Project file";
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a name; this line
    // covers values outside the enumeration.
    return L"File";
}
