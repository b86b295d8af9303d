// Curved fills against a reference of the tree's own: the same flattened
// figures, finely sampled with the fill rule. The exact-area coverage must
// stay within 8/255 of it on every pixel, edges included.

#include "cpugfx/PathGeometry.h"
#include "render_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace cpugfx_test;

constexpr int kSize = 48;

// Coverage of the closed figures, sampled on 64 lines a pixel row and exact
// along each line: the crossings of a line are sorted and the spans between
// them that the fill rule counts inside are added to the pixels they cross.
std::vector<float> sampledCoverage(const std::vector<vorn::cpugfx::Figure>& figures, bool nonZero) {
    constexpr int kLines = 64;
    std::vector<float> coverage(kSize * kSize, 0.0f);
    std::vector<std::pair<double, int>> crossings;
    for (int y = 0; y < kSize; ++y)
        for (int line = 0; line < kLines; ++line) {
            const double py = y + (line + 0.5) / kLines;
            crossings.clear();
            for (const vorn::cpugfx::Figure& figure : figures) {
                const std::size_t n = figure.points.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const Point a = figure.points[i], b = figure.points[(i + 1) % n];
                    if ((py >= a.y) == (py >= b.y))
                        continue;
                    const double x =
                        a.x + (py - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
                    crossings.emplace_back(x, a.y < b.y ? 1 : -1);
                }
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
                winding += crossings[k].second;
                if (!(nonZero ? winding != 0 : winding % 2 != 0))
                    continue;
                const double from = std::max(0.0, crossings[k].first);
                const double to = std::min<double>(kSize, crossings[k + 1].first);
                for (int x = static_cast<int>(std::floor(from)); x < to && x < kSize; ++x)
                    coverage[static_cast<std::size_t>(y * kSize + x)] +=
                        static_cast<float>((std::min<double>(to, x + 1) - std::max<double>(from, x)) / kLines);
            }
        }
    return coverage;
}

class SupersampledReference : public RenderFixture {
protected:
    api::IPathGeometry* blob(bool evenOdd) {
        api::IPathGeometry* geometry = nullptr;
        factory.createPathGeometry(&geometry);
        api::IGeometrySink* sink = nullptr;
        geometry->open(&sink);
        sink->setFillMode(evenOdd ? vorn::drawing::FillMode::Alternate : vorn::drawing::FillMode::Winding);
        sink->beginFigure({6.3f, 24.1f}, vorn::drawing::FigureBegin::Filled);
        const vorn::drawing::BezierSegment upper{{9.2f, -3.5f}, {41.7f, 2.2f}, {42.6f, 22.9f}};
        const vorn::drawing::BezierSegment lower{{44.1f, 46.3f}, {3.9f, 50.8f}, {6.3f, 24.1f}};
        sink->addBezier(&upper);
        sink->addBezier(&lower);
        sink->endFigure(vorn::drawing::FigureEnd::Closed);
        // A hole drawn the same way round: even-odd leaves it open, non-zero fills it.
        sink->beginFigure({18.2f, 20.3f}, vorn::drawing::FigureBegin::Filled);
        const vorn::drawing::QuadraticBezierSegment hole{{24.9f, 10.1f}, {31.4f, 21.7f}};
        sink->addQuadraticBezier(&hole);
        sink->addLine({24.6f, 30.2f});
        sink->endFigure(vorn::drawing::FigureEnd::Closed);
        sink->release();
        return keep(geometry);
    }
};

TEST_F(SupersampledReference, CurvedFillsStayWithinEightOf255) {
    make(kSize, kSize);
    const struct {
        const char* what;
        api::IPathGeometry* geometry;
    } cases[] = {
        {"circle", circle(23.7f, 24.2f, 19.6f)},
        {"small circle", circle(10.4f, 11.9f, 2.3f)},
        {"cubic blob with a hole, even-odd", blob(true)},
        {"cubic blob with a hole, non-zero", blob(false)},
    };
    for (const auto& c : cases) {
        make(kSize, kSize);
        ASSERT_EQ(target->fillGeometry(c.geometry, solid({1, 1, 1, 1}), nullptr), 0);
        const auto* path = vorn::cpugfx::PathGeometry::fromInterface(c.geometry);
        const std::vector<float> reference = sampledCoverage(path->figures(), path->fillMode() == 1);
        float worst = 0.0f;
        int worstX = 0, worstY = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float d = std::fabs(alpha(x, y) - reference[static_cast<std::size_t>(y * kSize + x)]) * 255.0f;
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
        EXPECT_LE(worst, 8.0f) << c.what << " at (" << worstX << ", " << worstY << ")";
    }
}

}  // namespace
