/*
 * Creates render targets, brushes, stroke styles and geometries for drawing tests and reads the
 * resulting pixels back. A test calls make() first, since brushes and pixel reads go through the
 * current target; geometries and stroke styles need only the factory. Objects the helpers return
 * are kept in one list and released when the fixture is destroyed, so tests use plain pointers and
 * must not release them.
 */
#pragma once
// A factory with one render target, opaque brushes and geometries built from
// point lists, and pixel reads as floats: what the drawing tests share.

#include "cpugfx/Bitmap.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/PathGeometry.h"
#include "cpugfx/RenderTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace cpugfx_test {

namespace api = vorn::drawing::api;
using vorn::drawing::Point;
using Rgba = std::array<float, 4>;

class RenderFixture : public ::testing::Test {
protected:
    // Kept objects go before the target, and the factory, being a member, is destroyed after this
    // body has run.
    ~RenderFixture() override {
        for (vorn::api::IUnknown* object : owned)
            object->release();
        if (target != nullptr)
            target->release();
    }

    // May be called repeatedly. The old target is released first, so references to it from earlier
    // calls must not be used again, while brushes already kept stay in the list.
    vorn::cpugfx::RenderTarget& make(std::uint32_t width, std::uint32_t height, std::int32_t flags = 0) {
        if (target != nullptr)
            target->release();
        api::IBitmapRenderTarget* made = nullptr;
        EXPECT_EQ(factory.createCpuRenderTarget({width, height}, flags, &made, 1.0f), 0);
        target = static_cast<vorn::cpugfx::RenderTarget*>(made);
        return *target;
    }

    template <class T>
    T* keep(T* object) {
        // Takes over the caller's reference without adding one.
        owned.push_back(object);
        return object;
    }

    api::ISolidColorBrush* solid(vorn::drawing::Color color = {1, 1, 1, 1}) {
        api::ISolidColorBrush* brush = nullptr;
        target->createSolidColorBrush(&color, nullptr, &brush);
        return keep(brush);
    }

    // One figure per point list; filled, closed unless said otherwise.
    api::IPathGeometry* path(std::vector<std::vector<Point>> figures, std::int32_t fillMode = 0,
                             bool closed = true, bool filled = true) {
        api::IPathGeometry* geometry = nullptr;
        factory.createPathGeometry(&geometry);
        api::IGeometrySink* sink = nullptr;
        geometry->open(&sink);
        sink->setFillMode(static_cast<vorn::drawing::FillMode>(fillMode));
        for (const std::vector<Point>& points : figures) {
            // Each list needs at least one point, as the first is read without a check.
            sink->beginFigure(points[0], filled ? vorn::drawing::FigureBegin::Filled : vorn::drawing::FigureBegin::Hollow);
            for (std::size_t i = 1; i < points.size(); ++i)
                sink->addLine(points[i]);
            sink->endFigure(closed ? vorn::drawing::FigureEnd::Closed : vorn::drawing::FigureEnd::Open);
        }
        // The geometry has its own reference count, so the figures remain after the sink is gone.
        sink->release();
        return keep(geometry);
    }

    // A filled circle as two clockwise half arcs from its top.
    api::IPathGeometry* circle(float cx, float cy, float r) {
        api::IPathGeometry* geometry = nullptr;
        factory.createPathGeometry(&geometry);
        api::IGeometrySink* sink = nullptr;
        geometry->open(&sink);
        sink->beginFigure({cx, cy - r}, vorn::drawing::FigureBegin::Filled);
        // Both arcs are exact half turns, for which the small and the large arc are the same size,
        // so the default value will do. Clockwise from the top, this one passes the right side and
        // the next returns by the left.
        const vorn::drawing::ArcSegment down{{cx, cy + r}, {r, r}, 0, vorn::drawing::SweepDirection::Clockwise, {}};
        sink->addArc(&down);
        const vorn::drawing::ArcSegment up{{cx, cy - r}, {r, r}, 0, vorn::drawing::SweepDirection::Clockwise, {}};
        sink->addArc(&up);
        sink->endFigure(vorn::drawing::FigureEnd::Closed);
        sink->release();
        return keep(geometry);
    }

    api::IStrokeStyle* style(vorn::drawing::StrokeStyleProperties properties, std::vector<float> dashes = {}) {
        api::IStrokeStyle* made = nullptr;
        factory.createStrokeStyle(&properties, dashes.data(), static_cast<std::int32_t>(dashes.size()), &made);
        return keep(made);
    }

    Rgba pixel(int x, int y) const {
        // Four half-float words per pixel. Coordinates aren't checked and must lie inside the
        // bitmap.
        const std::uint16_t* p = target->bitmap().row(y) + x * 4;
        return {vorn::drawing::detail::halfToFloat(p[0]), vorn::drawing::detail::halfToFloat(p[1]),
                vorn::drawing::detail::halfToFloat(p[2]), vorn::drawing::detail::halfToFloat(p[3])};
    }
    float alpha(int x, int y) const { return pixel(x, y)[3]; }

    // The raw half-float words of every pixel, to show what a call left alone.
    std::vector<std::uint16_t> snapshot() const {
        std::vector<std::uint16_t> words;
        for (int y = 0; y < target->bitmap().height(); ++y) {
            // Copies row by row up to the width because rows may be padded. The result is packed:
            // channel c of pixel (x, y) is word (y * width + x) * 4 + c.
            const std::uint16_t* row = target->bitmap().row(y);
            words.insert(words.end(), row, row + target->bitmap().width() * 4);
        }
        return words;
    }

    // Fills every pixel with a pattern of distinct values so untouched pixels show.
    void scribble() {
        for (int y = 0; y < target->bitmap().height(); ++y)
            for (int x = 0; x < target->bitmap().width(); ++x)
                for (int c = 0; c < 4; ++c)
                    target->bitmap().row(y)[x * 4 + c] =
                        vorn::drawing::detail::floatToHalf(0.001f * static_cast<float>((x * 7 + y * 13 + c) % 97));
    }

    vorn::cpugfx::Factory factory;
    vorn::cpugfx::RenderTarget* target = nullptr;
    std::vector<vorn::api::IUnknown*> owned;
};

}  // namespace cpugfx_test
