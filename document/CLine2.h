#pragma once

// A wire from an output pin to an input pin, with the user's bend points. It
// registers itself with both pins when made and leaves them when destroyed.

#include <vector>

#include "document/DocOb.h"

class IPlug;

class CLine2 : public CDocOb
{
public:
    /// An empty wire for the loader to fill.
    CLine2();
    /// A wire between two pins; which is the output end follows from their directions.
    CLine2(IPlug* a, IPlug* b);
    ~CLine2() override;

    void OnNewConnection();
    void OnPlugDelete(IPlug* pin);
    bool isValid() const { return from && to; }

    RectL getViewObRect(int viewType) override;
    void setViewObRect(int viewType, RectL& rect) override;
    void offsetViewObRect(int viewType, int dx, int dy) override;
    /// Moves the bend points that go with a dragged selection.
    void Drag(int viewType, int dx, int dy) override;
    std::wstring GetName() override { return L"Line"; }
    void SetName(const std::wstring&) override {}
    bool IsCopyTagged() override;
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The wire's structure-model entry; the panel and plug-in GUI models have none.
    void Export(Json::Value& entry, ExportFormatType format) override;
    /// Reads the wire. It stays without ends, with the reason in importFault(), unless it runs from an output
    /// to an input of modules that its container (set before) holds.
    void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// Why the last Import left the wire without ends; null when it has both.
    const wchar_t* importFault() const { return importFault_; }

    /// Highlights the path to the target, through containers; true when the wire leads there.
    bool HighlightLineTo(CUG* target, int v);
    /// Inserts a bend point at the 1-based position (beyond the last appends).
    void InsertNode(int position, double x, double y);
    /// Removes the bend point at the 1-based position; positions out of range are ignored.
    void DeleteNode(int position);
    /// Replaces the bend point at the 1-based position; positions out of range are ignored.
    void UpdateNode(int position, double x, double y);
    void Straighten();

    IPlug* from = nullptr;
    IPlug* to = nullptr;
    std::vector<PointL> nodes;
    int32_t lineType = 1;
    RectL structureRect{};

private:
    const wchar_t* importFault_ = nullptr;

    bool highlightLineTo(CUG* target, int v, std::vector<CLine2*>& visited);
};
