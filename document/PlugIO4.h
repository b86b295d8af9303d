#pragma once

// A container IO pin. Each exists twice, on the container and on one of its IO
// modules inside, tied to its partner across the boundary; lookups and
// propagation cross the boundary through the tie. Both sides keep one free
// spare: wiring a spare ties it to the other side's spare and adds new spares.

#include "document/plug4.h"

class CPlugIO4 : public CPlug4
{
public:
    using CPlug4::CPlug4;
    ~CPlugIO4() override;

    bool isIoPlug() override { return true; }
    bool autoDuplicate() override { return true; }
    bool isCustomisable() override { return true; }
    EDirection GetDirection() override { return static_cast<EDirection>(direction); }
    EPlugDataType getDatatype() override { return static_cast<EPlugDataType>(datatype); }
    bool isUnconnectedIOPlug() override;
    bool isUnusedSpare() override;
    bool canRemove() override { return isUnusedSpare(); }
    bool isUiPlug() override;
    IPlug* GetUltimateDest2(EDirection direction) override;
    std::wstring getDefaultEnumList() override;
    std::wstring getFileExt() override;
    sRange GetDefaultRange() override;
    void setName(const std::wstring& name) override;
    void OnNewConnection(CLine2* line) override;
    void Disconnect_pt2(CLine2* line) override;
    using CPlug4::PropogateBack;
    using CPlug4::PropogateForward;
    void PropogateBack(IPlug* origin, int code, VisitedPins& visited) override;
    void PropogateForward(IPlug* origin, int code, VisitedPins& visited) override;
    void OnRemove() override;
    void highlightOutsideLines2(int flags) override;
    void Export(Json::Value& entry, int format) override;
    void Import(tinyxml2::XMLElement* element, ExportFormatType format) override;
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;

    /// Ties this pin to the spare on the other side of the boundary; returns it (null when there is none).
    CPlugIO4* AutoTie(EDirection direction);
    /// Ties two pins to each other.
    static void tie(CPlugIO4* a, CPlugIO4* b);
    bool isOnIoModule();

    CPlugIO4* tiedPlug = nullptr;
    uint8_t direction = DR_IN;
    uint8_t datatype = DT_AUDIO;

private:
    IPlug* firstDestination(CPlug4* pin);
};
