#pragma once
// The module browser side panel: a tree of module groups on the left and, on
// the right, the modules of the chosen group that match the search text under
// small group headings. Presses on a module hand it to the application's
// drag-and-drop manager. The models are plain records with observer lists;
// the views only read them and the browser's callbacks change their indices.
//
// GUI thread only.

#include "foundation/Notifier.h"
#include "uikit/forms.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMorvalentAppBase;

/// One group row of the tree.
struct MbTreeItem {
    std::string path;   ///< lower-case names from the root, such as /all/filters
    std::string label;  ///< the group's own display name; "All" for the root
    std::int32_t depth = 0;
    bool expanded = false;
    bool leaf = true;  ///< no sub-group seen under it yet
};

struct MbTreeModel {
    /// Tells every observer the model is about to change.
    void notify() const;

    std::vector<vorn_forms::IObserver*> observers;  // not owned
    std::vector<MbTreeItem> rows;
    std::int32_t selectedIndex = -1;
    std::int32_t hoverIndex = -1;
};

/// One module entry of the list.
struct GroupedListItem {
    std::string id;
    std::string name;
    std::string group;  ///< lower-case group names below the root joined with "-"; empty at the root
    std::uint32_t kind = 0;  ///< text colour: 0 plain, 1 with pins, 2 with a newer panel
};

struct MbListModel {
    /// Tells every observer the model is about to change.
    void notify() const;

    std::vector<vorn_forms::IObserver*> observers;  // not owned
    std::vector<GroupedListItem> items;
    std::int32_t hoverIndex = -1;
    std::int32_t dragIndex = -1;
};

struct MbFormState {
    std::string searchText;         ///< UTF-8
    std::string selectedGroupPath;  ///< "/all" for the root, empty when none was chosen
    MbTreeModel tree;
    MbListModel list;
};

/// ASCII-only, byte-wise lower case, whatever the process locale.
std::string asciiLower(std::string text);

/// Rebuilds the list from the module lines (and the tree when it has no rows) for the search
/// text; notifies the list's observers once before. Without lines nothing changes.
void filterModuleLines(const std::vector<std::wstring>& lines, std::string search, MbFormState& state);

/// The group tree column.
class MbTreeView : public vorn::ui::builder::View {
public:
    MbTreeView(vorn::forms::primitive::Rect bounds, MbTreeModel* model, std::function<void(std::string)> onGroupSelected);
    /// Leaves the model's observer list.
    ~MbTreeView() override;

    void Render(vorn_forms::Environment* environment, vorn::forms::primitive::Canvas& canvas) const override;
    vorn::forms::primitive::Rect getBounds() const override { return bounds; }

private:
    void hover(std::int32_t row, bool on) const;

    vorn::forms::primitive::Rect bounds;
    MbTreeModel* model;
    std::function<void(std::string)> onGroupSelected;
};

/// The module list column, in its own coordinates from (0, 0).
class ListView : public vorn::ui::builder::View {
public:
    ListView(vorn::forms::primitive::Rect bounds, MbListModel* model,
             std::function<void(std::pair<std::string, std::string>)> onBeginDrag,
             std::function<void(std::string)> onInsert);

    void Render(vorn_forms::Environment* environment, vorn::forms::primitive::Canvas& canvas) const override;
    vorn::forms::primitive::Rect getBounds() const override { return bounds; }

private:
    vorn::forms::primitive::Rect bounds;
    MbListModel* model;
    std::function<void(std::pair<std::string, std::string>)> onBeginDrag;
    std::function<void(std::string)> onInsert;
};

/// The panel; the main window attaches it to a host view, then calls Init.
class ModuleBrowser : public vorn::ui::Form, public Notifiable, public vorn_forms::IObserver {
public:
    /// Application codes the browser answers.
    static constexpr int kDragChanged = 7;    // data: the module id as UTF-8, or null when the drag ended
    static constexpr int kSearchText = 9;     // data: the search text as a null-terminated wide text
    static constexpr int kModulesReloaded = 66;

    /// An empty panel; does not touch the application yet.
    explicit ModuleBrowser(CMorvalentAppBase* app);
    ~ModuleBrowser() override;

    /// Observes the application, fetches the module lines and builds the views.
    void Init();

    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// Keeps the rectangle; the views are rebuilt at the next render.
    ReturnCode arrange(const vorn::drawing::Rect* rect) override;
    /// Rebuilds when pending or the theme changed, clears to the theme, draws.
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    void Body() override;
    void captureMouse(std::function<void(vorn::drawing::Size)> handler) override;
    /// Re-filters, then rebuilds the view tree.
    void renderVisuals() override;
    ReturnCode onPointerMove(Point point, std::int32_t flags) override;
    ReturnCode onPointerUp(Point point, std::int32_t flags) override;

    void OnNotify(Notifier* sender, std::int32_t code, void* data) override;
    void OnModelWillChange() override { redraw(); }

    /// Rebuilds the list (and a missing tree) for the search text.
    void updateFilter(std::string search);

    MbFormState state;
    std::vector<std::wstring> moduleLines;
    vorn::drawing::Rect bounds{};
    bool rebuildNeeded = true;
    int themeMode = 0;

private:
    void beginDrag(const std::string& id);
    void insert(const std::string& id);
    void groupSelected(std::string path);

    CMorvalentAppBase* app;
    bool registered = false;
};
