// Gestures of the canvas turned into document edits, with their undo steps.

#include "editor/MfcDocPresenter.h"

namespace MV2 {

bool MfcDocPresenterBase::AddConnector(std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool) { return false; }

void MfcDocPresenterBase::InsertNode(std::int32_t, std::int32_t, vorn::drawing::Point) {}

void MfcDocPresenterBase::DragNode(std::int32_t, std::int32_t, vorn::drawing::Point) {}

void MfcDocPresenterBase::SetModuleRect(std::int32_t, vorn::drawing::Rect) {}

vorn::drawing::Rect MfcDocPresenterBase::GetModuleRect(std::int32_t) { return {}; }

void MfcDocPresenterBase::HighlightConnector(std::int32_t, std::int32_t, std::int32_t) {}

}  // namespace MV2
