#pragma once
// The renderer-independent pieces that both implementations of the drawing
// interface share: the common part of a geometry sink (with the conversion of
// elliptical arcs into cubic Bezier segments), the stroke-style object and the
// base of device contexts with the shape operations and the clip-rectangle stack.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <vector>

namespace mv::generic_graphics {

/// Base of every renderer's geometry sink. It answers the root operations,
/// `close` and the list and arc operations; a renderer implements the figure
/// and single-segment operations and keeps the points current: beginFigure
/// sets both to its point, each segment sets currentPoint to its end point,
/// and endFigure of a closed figure sets currentPoint back to startPoint.
class GeometrySink : public vorn::RefCounted<GeometrySink, vorn::drawing::api::IGeometrySink> {
public:
    /// Answers the IGeometrySink id and the root id; -2 otherwise.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;

    /// Does nothing; returns 0.
    vorn::ReturnCode close() override;
    /// addLine for each point, in order.
    void addLines(const vorn::drawing::Point* points, std::uint32_t count) override;
    /// addBezier for each segment, in order.
    void addBeziers(const vorn::drawing::BezierSegment* beziers, std::uint32_t count) override;
    /// addQuadraticBezier for each segment, in order.
    void addQuadraticBeziers(const vorn::drawing::QuadraticBezierSegment* beziers, std::uint32_t count) override;
    /// The arc from currentPoint to arc->point as up to five addBezier calls;
    /// one addLine where the arc degenerates.
    void addArc(const vorn::drawing::ArcSegment* arc) override;

    virtual ~GeometrySink() = default;

protected:
    vorn::drawing::Point startPoint;    ///< start of the current figure
    vorn::drawing::Point currentPoint;  ///< end of the last segment
};

/// What a resource remembers of its factory.
class Resource {
public:
    explicit Resource(vorn::drawing::api::IFactory* factory) : factory_(factory) {}

protected:
    vorn::drawing::api::IFactory* factory_;  ///< not owned
};

/// The stroke style both factories hand out; renderers read its settings here.
class StrokeStyle final : public Resource, public vorn::RefCounted<StrokeStyle, vorn::drawing::api::IStrokeStyle> {
public:
    /// Answered only by this class, with the StrokeStyle itself and a reference,
    /// so that renderers can tell it from a foreign style.
    static constexpr vorn::api::Guid ownId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x05}};

    /// A style with count 1; `dashes` (may be null) holds `dashesCount` lengths.
    StrokeStyle(vorn::drawing::api::IFactory* factory, const vorn::drawing::StrokeStyleProperties& properties,
                const float* dashes, std::int32_t dashesCount);

    /// Answers the IStrokeStyle id, the root id and ownId; -2 otherwise.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The factory, without adding a reference; returns 0.
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;

    /// The properties given at creation.
    const vorn::drawing::StrokeStyleProperties& properties() const noexcept { return properties_; }
    /// The dash lengths given at creation.
    const std::vector<float>& dashes() const noexcept { return dashes_; }

private:
    friend RefCounted;
    ~StrokeStyle() = default;

    vorn::drawing::StrokeStyleProperties properties_;
    std::vector<float> dashes_;
};

/// Base of a device context: the clip-rectangle stack, the shape operations that
/// build a geometry and hand it to the drawGeometry and fillGeometry slots, and
/// defaults for what a subclass implements. Counts no references itself.
template <class Interface>
class GraphicsContextT : public Interface {
public:
    /// Answers IDeviceContext and the root id with itself, uncounted; -2 otherwise.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override {
        *returnInterface = nullptr;
        if (*iid == vorn::drawing::api::IDeviceContext::guid || *iid == vorn::api::IUnknown::guid) {
            *returnInterface = static_cast<vorn::drawing::api::IDeviceContext*>(this);
            return vorn::ReturnCodes::Ok;
        }
        return vorn::ReturnCodes::NoSupport;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    /// The factory, without a reference; 0.
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** returnFactory) override {
        *returnFactory = factory;
        return vorn::ReturnCodes::Ok;
    }

    vorn::ReturnCode createBitmapBrush(vorn::drawing::api::IBitmap*, const vorn::drawing::BrushProperties*,
                                       vorn::drawing::api::IBitmapBrush** returnBrush) override {
        *returnBrush = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode createSolidColorBrush(const vorn::drawing::Color*, const vorn::drawing::BrushProperties*,
                                           vorn::drawing::api::ISolidColorBrush** returnBrush) override {
        *returnBrush = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode createGradientstopCollection(const vorn::drawing::Gradientstop*, std::uint32_t,
                                                  vorn::drawing::ExtendMode,
                                                  vorn::drawing::api::IGradientstopCollection** result) override {
        *result = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode createLinearGradientBrush(const vorn::drawing::LinearGradientBrushProperties*,
                                               const vorn::drawing::BrushProperties*,
                                               vorn::drawing::api::IGradientstopCollection*,
                                               vorn::drawing::api::ILinearGradientBrush** returnBrush) override {
        *returnBrush = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode createRadialGradientBrush(const vorn::drawing::RadialGradientBrushProperties*,
                                               const vorn::drawing::BrushProperties*,
                                               vorn::drawing::api::IGradientstopCollection*,
                                               vorn::drawing::api::IRadialGradientBrush** returnBrush) override {
        *returnBrush = nullptr;
        return vorn::ReturnCodes::Fail;
    }

    /// One open hollow figure from point0 to point1, stroked; 0.
    vorn::ReturnCode drawLine(vorn::drawing::Point point0, vorn::drawing::Point point1,
                              vorn::drawing::api::IBrush* brush, float strokeWidth,
                              vorn::drawing::api::IStrokeStyle* strokeStyle) override {
        if (vorn::drawing::api::IPathGeometry* geometry = createLineGeometry(point0, point1)) {
            this->drawGeometry(geometry, brush, strokeWidth, strokeStyle);
            geometry->release();
        }
        return vorn::ReturnCodes::Ok;
    }
    /// The hollow rectangle, stroked; 0 (-2 without a rectangle).
    vorn::ReturnCode drawRectangle(const vorn::drawing::Rect* rect, vorn::drawing::api::IBrush* brush,
                                   float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle) override {
        if (rect == nullptr)
            return vorn::ReturnCodes::NoSupport;
        if (vorn::drawing::api::IPathGeometry* geometry = createRectangleGeometry(*rect, false)) {
            this->drawGeometry(geometry, brush, strokeWidth, strokeStyle);
            geometry->release();
        }
        return vorn::ReturnCodes::Ok;
    }
    /// The filled rectangle through fillGeometry; 0 (-2 without a rectangle).
    vorn::ReturnCode fillRectangle(const vorn::drawing::Rect* rect, vorn::drawing::api::IBrush* brush) override {
        if (rect == nullptr)
            return vorn::ReturnCodes::NoSupport;
        if (vorn::drawing::api::IPathGeometry* geometry = createRectangleGeometry(*rect, true)) {
            this->fillGeometry(geometry, brush, nullptr);
            geometry->release();
        }
        return vorn::ReturnCodes::Ok;
    }
    /// The ellipse, stroked; 0 (-2 without an ellipse).
    vorn::ReturnCode drawEllipse(const vorn::drawing::Ellipse* ellipse, vorn::drawing::api::IBrush* brush,
                                 float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle) override {
        if (ellipse == nullptr)
            return vorn::ReturnCodes::NoSupport;
        if (vorn::drawing::api::IPathGeometry* geometry = createEllipseGeometry(*ellipse)) {
            this->drawGeometry(geometry, brush, strokeWidth, strokeStyle);
            geometry->release();
        }
        return vorn::ReturnCodes::Ok;
    }
    /// The ellipse through fillGeometry; 0 (-2 without an ellipse).
    vorn::ReturnCode fillEllipse(const vorn::drawing::Ellipse* ellipse, vorn::drawing::api::IBrush* brush) override {
        if (ellipse == nullptr)
            return vorn::ReturnCodes::NoSupport;
        if (vorn::drawing::api::IPathGeometry* geometry = createEllipseGeometry(*ellipse)) {
            this->fillGeometry(geometry, brush, nullptr);
            geometry->release();
        }
        return vorn::ReturnCodes::Ok;
    }

    vorn::ReturnCode drawRoundedRectangle(const vorn::drawing::RoundedRect*, vorn::drawing::api::IBrush*, float,
                                          vorn::drawing::api::IStrokeStyle*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode fillRoundedRectangle(const vorn::drawing::RoundedRect*, vorn::drawing::api::IBrush*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode drawGeometry(vorn::drawing::api::IPathGeometry*, vorn::drawing::api::IBrush*, float,
                                  vorn::drawing::api::IStrokeStyle*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode fillGeometry(vorn::drawing::api::IPathGeometry*, vorn::drawing::api::IBrush*,
                                  vorn::drawing::api::IBrush*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode drawBitmap(vorn::drawing::api::IBitmap*, const vorn::drawing::Rect*, float,
                                vorn::drawing::BitmapInterpolationMode, const vorn::drawing::Rect*) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode drawTextU(const char*, std::uint32_t, vorn::drawing::api::ITextFormat*,
                               const vorn::drawing::Rect*, vorn::drawing::api::IBrush*, std::int32_t) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode drawRichTextU(vorn::drawing::api::IRichTextFormat*, const vorn::drawing::Rect*,
                                   vorn::drawing::api::IBrush*, std::int32_t) override {
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode setTransform(const vorn::drawing::Matrix3x2*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode getTransform(vorn::drawing::Matrix3x2*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode pushAxisAlignedClip(const vorn::drawing::Rect*) override { return vorn::ReturnCodes::Fail; }
    /// Pops the clip rectangle unless it is the last one; 0.
    vorn::ReturnCode popAxisAlignedClip() override {
        if (clipRects.size() > 1)
            clipRects.pop_back();
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode getAxisAlignedClip(vorn::drawing::Rect*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode clear(const vorn::drawing::Color*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode beginDraw() override { return vorn::ReturnCodes::NoSupport; }
    vorn::ReturnCode endDraw() override { return vorn::ReturnCodes::NoSupport; }
    vorn::ReturnCode createCompatibleRenderTarget(vorn::drawing::Size, std::int32_t,
                                                  vorn::drawing::api::IBitmapRenderTarget** result) override {
        *result = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode pushClipGeometry(vorn::drawing::api::IPathGeometry*) override {
        return vorn::ReturnCodes::NoSupport;
    }

protected:
    explicit GraphicsContextT(vorn::drawing::api::IFactory* madeBy) : factory(madeBy) {
        clipRects.push_back({-100000.0f, -100000.0f, 100000.0f, 100000.0f});
    }
    ~GraphicsContextT() = default;

    /// One closed figure round `rect`, filled or hollow; one reference, or
    /// null without a factory.
    vorn::drawing::api::IPathGeometry* createRectangleGeometry(const vorn::drawing::Rect& rect, bool filled) {
        return buildGeometry([&](vorn::drawing::api::IGeometrySink& sink) {
            sink.beginFigure({rect.left, rect.top},
                             filled ? vorn::drawing::FigureBegin::Filled : vorn::drawing::FigureBegin::Hollow);
            sink.addLine({rect.right, rect.top});
            sink.addLine({rect.right, rect.bottom});
            sink.addLine({rect.left, rect.bottom});
            sink.endFigure(vorn::drawing::FigureEnd::Closed);
        });
    }
    /// The filled ellipse as two clockwise half arcs from its top point.
    vorn::drawing::api::IPathGeometry* createEllipseGeometry(const vorn::drawing::Ellipse& ellipse) {
        return buildGeometry([&](vorn::drawing::api::IGeometrySink& sink) {
            const vorn::drawing::Point top{ellipse.center.x, ellipse.center.y - ellipse.radiusY};
            const vorn::drawing::Point bottom{ellipse.center.x, ellipse.center.y + ellipse.radiusY};
            const vorn::drawing::Size radii{ellipse.radiusX, ellipse.radiusY};
            sink.beginFigure(top, vorn::drawing::FigureBegin::Filled);
            const vorn::drawing::ArcSegment first{bottom, radii, 0.0f, vorn::drawing::SweepDirection::Clockwise,
                                                  vorn::drawing::ArcSize::Small};
            sink.addArc(&first);
            const vorn::drawing::ArcSegment second{top, radii, 0.0f, vorn::drawing::SweepDirection::Clockwise,
                                                   vorn::drawing::ArcSize::Small};
            sink.addArc(&second);
            sink.endFigure(vorn::drawing::FigureEnd::Closed);
        });
    }
    /// An open hollow figure of two points.
    vorn::drawing::api::IPathGeometry* createLineGeometry(vorn::drawing::Point point0, vorn::drawing::Point point1) {
        return buildGeometry([&](vorn::drawing::api::IGeometrySink& sink) {
            sink.beginFigure(point0, vorn::drawing::FigureBegin::Hollow);
            sink.addLine(point1);
            sink.endFigure(vorn::drawing::FigureEnd::Open);
        });
    }
    /// A new geometry of the context's factory, written by `write` through one sink.
    template <class Write>
    vorn::drawing::api::IPathGeometry* buildGeometry(Write&& write) {
        vorn::drawing::api::IFactory* madeBy = nullptr;
        this->getFactory(&madeBy);
        if (madeBy == nullptr)
            return nullptr;
        vorn::drawing::api::IPathGeometry* geometry = nullptr;
        if (madeBy->createPathGeometry(&geometry) != vorn::ReturnCodes::Ok || geometry == nullptr)
            return nullptr;
        vorn::drawing::api::IGeometrySink* sink = nullptr;
        if (geometry->open(&sink) != vorn::ReturnCodes::Ok || sink == nullptr) {
            geometry->release();
            return nullptr;
        }
        write(*sink);
        sink->close();
        sink->release();
        return geometry;
    }

    /// Device-pixel clip rectangles; the last is current and the stack is never empty.
    std::vector<vorn::drawing::Rect> clipRects;
    vorn::drawing::api::IFactory* factory;  ///< not owned
};

}  // namespace mv::generic_graphics
