// The one query discipline of every object here: the out pointer is set to
// null first; the object's own id and the root id answer with the object and
// one more reference; any other id gives -2 and leaves the pointer null.

#include "foundation/generic_graphics.h"
#include "foundation/return_string.h"
#include "foundation/sdk_callbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vorn::api::Guid;
using vorn::api::IUnknown;
namespace api = vorn::api;
namespace drawing = vorn::drawing;

// Supplies empty bodies for the drawing operations so that the base class can be instantiated. The
// queryInterface and release calls under test are the inherited ones.
class PlainSink final : public mv::generic_graphics::GeometrySink {
public:
    void beginFigure(drawing::Point, drawing::FigureBegin) override {}
    void endFigure(drawing::FigureEnd) override {}
    void setFillMode(drawing::FillMode) override {}
    void addLine(drawing::Point) override {}
    void addBezier(const drawing::BezierSegment*) override {}
    void addQuadraticBezier(const drawing::QuadraticBezierSegment*) override {}
};

// One row of the table. Calling make gives a fresh object each time, and foreign must be an id
// that this object does not answer to.
struct QueryCase {
    const char* what;
    std::function<IUnknown*()> make;  // with one reference
    Guid own;
    Guid foreign;
    bool counted;
};

std::vector<QueryCase> cases() {
    return {
        {"geometry sink", [] { return new PlainSink; }, drawing::api::IGeometrySink::guid,
         drawing::api::IStrokeStyle::guid, true},
        {"stroke style",
         [] { return new mv::generic_graphics::StrokeStyle(nullptr, {}, nullptr, 0); },
         drawing::api::IStrokeStyle::guid, drawing::api::IGeometrySink::guid, true},
        {"popup menu callback", [] { return new vorn::sdk::PopupMenuCallback([](std::int32_t) {}); },
         api::IPopupMenuCallback::guid, api::IFileDialogCallback::guid, true},
        {"file dialog callback", [] { return new vorn::sdk::FileDialogCallback([](const std::string&) {}); },
         api::IFileDialogCallback::guid, api::IPopupMenuCallback::guid, true},
        {"stock dialog callback",
         [] { return new vorn::sdk::StockDialogCallback([](api::StockDialogButton) {}); },
         api::IStockDialogCallback::guid, api::IColorDialogCallback::guid, true},
        {"colour dialog callback", [] { return new vorn::sdk::ColorDialogCallback([](drawing::Color) {}); },
         api::IColorDialogCallback::guid, api::IStockDialogCallback::guid, true},
    };
}

TEST(QueryInterface, CountedObjects) {
    // The temporary vector lives until the loop ends, so c stays valid throughout.
    for (const QueryCase& c : cases()) {
        IUnknown* object = c.make();
        // Starts non-null, so the null check below proves that the failed query wrote the pointer.
        void* out = object;
        // A refused query must not count either: an extra reference here would make the first
        // release below return 3 instead of 2.
        EXPECT_EQ(object->queryInterface(&c.foreign, &out), -2) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;

        for (const Guid& id : {c.own, IUnknown::guid}) {
            out = nullptr;
            EXPECT_EQ(object->queryInterface(&id, &out), 0) << c.what;
            // The void pointer is cast straight back to IUnknown, so the query has to store
            // exactly that address for both ids.
            EXPECT_EQ(static_cast<IUnknown*>(out), object) << c.what;
        }
        // One reference from creation and one from each successful query.
        EXPECT_EQ(object->release(), 2) << c.what;
        EXPECT_EQ(object->release(), 1) << c.what;
        // The last reference goes here, so object must not be used afterwards; c.what belongs to
        // the table row and is still valid.
        EXPECT_EQ(object->release(), 0) << c.what;  // ASan reports a leak or a double free
    }
}

// These objects live on the stack and end with the scope, so the test never calls release to
// balance its successful queries.
TEST(QueryInterface, ObjectsOwnedByTheirDeclarer) {
    vorn::ReturnString text;
    vorn::sdk::TextEditCallback callback([](const std::string&) {});
    // Holds plain pointers, so text and callback have to be declared first and outlive the array.
    const std::pair<IUnknown*, Guid> objects[] = {
        {&text, api::IString::guid},
        {&callback, api::ITextEditCallback::guid},
    };
    for (const auto& [object, own] : objects) {
        void* out = object;
        // The refused query leaves out null, so the match after the next query can only come from
        // that query.
        EXPECT_EQ(object->queryInterface(&api::IFileDialogCallback::guid, &out), -2);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(object->queryInterface(&own, &out), 0);
        EXPECT_EQ(out, object);
        EXPECT_EQ(object->queryInterface(&IUnknown::guid, &out), 0);
        EXPECT_EQ(out, object);
    }
}

}  // namespace
