#pragma once
// The strip above the container view that shows the path of nested containers
// from the document's root to the one being viewed, and asks the window to show
// another by a click. It remembers the deepest container visited on the current
// path, so after stepping up the deeper crumbs stay (dimmed) and one click goes
// back down. The window holds one bar for its lifetime and re-points it at every
// view it opens; the bar never changes the viewed container itself.

#include "foundation/drawing_graphics.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_host_api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class CContainer;
class CMorvalentDocBase;

namespace MV2 {

/// The breadcrumb bar; made with a count of 1 and deleted by the release that reaches 0.
class BreadcrumbBar final
    : public vorn::RefCounted<BreadcrumbBar, vorn::api::IDrawingClient, vorn::api::IInputClient> {
public:
    using ReturnCode = vorn::ReturnCode;
    using Bitmap = vorn::drawing::Bitmap;

    /// The clickable part of one crumb, in bar coordinates: x0 ≤ x < x1.
    struct Zone {
        float x0 = 0.0f;
        float x1 = 0.0f;
        std::int32_t handle = -1;
    };

    /// The bar's height, which it always asks for.
    static constexpr float kHeight = 52.0f;

    BreadcrumbBar() = default;
    BreadcrumbBar(const BreadcrumbBar&) = delete;
    BreadcrumbBar& operator=(const BreadcrumbBar&) = delete;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Keeps the host's drawing and input faces without owning them; null forgets them.
    ReturnCode setHost(vorn::api::IUnknown* host) override;

    /// {available width, 52}.
    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// Draws the background and the crumbs, and records the crumbs' zones.
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;

    ReturnCode setHover(bool) override { return vorn::ReturnCodes::Ok; }
    /// 0 when `point` lies in a crumb's zone; the height is not tested.
    ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) override;
    /// A click on another container's crumb asks the window to show it; a stale
    /// crumb rebuilds the trail and repaints instead.
    ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point, std::int32_t) override { return vorn::ReturnCodes::Fail; }
    ReturnCode onPointerUp(vorn::drawing::Point, std::int32_t) override { return vorn::ReturnCodes::Fail; }
    ReturnCode onMouseWheel(vorn::drawing::Point, std::int32_t, std::int32_t) override {
        return vorn::ReturnCodes::Fail;
    }
    ReturnCode populateContextMenu(vorn::drawing::Point, vorn::api::IUnknown*) override {
        return vorn::ReturnCodes::Fail;
    }
    ReturnCode onKeyPress(wchar_t) override { return vorn::ReturnCodes::Fail; }
    ReturnCode getToolTip(vorn::drawing::Point, vorn::api::IString*) override { return vorn::ReturnCodes::Fail; }

    /// The trail from the root to the remembered deepest container when the
    /// viewed one is on its path, else to the viewed one; empty (and both handles
    /// -1) when the document or the viewed handle does not resolve. // [GUI thread]
    void rebuildTrail();
    /// The container's picture for the view type, cached once the provider gave
    /// one; empty without a provider. // [GUI thread]
    Bitmap thumbnailFor(CContainer* container);
    /// Fills the picture cache for every container of the trail, so the bar draws from
    /// it. // [GUI thread]
    void cacheTrailThumbnails();

    /// The host's faces as given by setHost, not owned; null when absent. // [GUI thread]
    vorn::api::IDrawingHost* drawingHost() const noexcept { return drawingHost_; }
    vorn::api::IInputHost* inputHost() const noexcept { return inputHost_; }

    /// Set once by the window; shows the clicked container (the window defers it).
    std::function<void(CContainer*)> onNavigate;
    /// Makes a crumb's picture for (container, view type); none in this program.
    std::function<Bitmap(CContainer*, std::int32_t)> thumbnailProvider;

    // Set by the window before each view is shown, then rebuildTrail().
    CMorvalentDocBase* document = nullptr;  ///< resolves the handles; not owned
    std::int32_t currentHandle = -1;        ///< the viewed container
    std::int32_t viewType = 0;              ///< 256 structure view, else panel

    // Kept by the bar; readable for the window and tests.
    vorn::drawing::Rect bounds;
    std::int32_t deepestHandle = -1;
    std::vector<std::int32_t> trail;  ///< root first
    std::map<std::pair<std::int32_t, std::int32_t>, Bitmap> thumbnails;
    std::vector<Zone> zones;  ///< as drawn by the last render

private:
    friend class vorn::RefCounted<BreadcrumbBar, vorn::api::IDrawingClient, vorn::api::IInputClient>;
    ~BreadcrumbBar() = default;

    /// The container registered under `handle` in the document, or null.
    CContainer* resolve(std::int32_t handle) const;
    /// The first zone containing `x`, or null.
    const Zone* zoneAt(float x) const;

    vorn::api::IDrawingHost* drawingHost_ = nullptr;
    vorn::api::IInputHost* inputHost_ = nullptr;
    vorn::drawing::TextFormat textFormat_;
};

}  // namespace MV2
