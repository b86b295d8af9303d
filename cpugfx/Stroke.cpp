/*
 * Turns stroked figures into closed, filled contours that cover the stroke's area. widen() scales
 * the dash pattern by the stroke width and, when there is one, has dashFigure() cut each figure
 * into open pieces; figures or pieces then go to widenFigure(). That walks the points forwards and
 * backwards, offsetting to the same side of travel both times, which yields the two sides of the
 * stroke. A closed figure gives up to two contours of opposite direction, an open one a single
 * contour with caps. Results are appended to the caller's list, and nothing already there is
 * touched.
 */
#include "cpugfx/Stroke.h"

#include "cpugfx/OwnObjects.h"
#include "foundation/generic_graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::cpugfx::stroke {

using drawing::CapStyle;
using drawing::LineJoin;
using drawing::Point;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTiny = 1e-6f;

Point operator+(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float s) noexcept { return {a.x * s, a.y * s}; }
float dotOf(Point a, Point b) noexcept { return a.x * b.x + a.y * b.y; }
float lengthOf(Point a) noexcept { return std::hypot(a.x, a.y); }

// The offset to one side of travel along the unit direction d.
Point normal(Point d, float h) noexcept { return {-d.y * h, d.x * h}; }

// Twice the shoelace area, positive for (0,0), (1,0), (1,1), (0,1), where it gives 2. Callers need
// just its sign or whether it is zero, so it is not halved.
double signedArea(const std::vector<Point>& points) noexcept {
    double sum = 0.0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum;
}

// Segments per full circle so that chords stay within 0.02 of it.
int segmentsPerCircle(float radius, int tiny, int flat) noexcept {
    if (radius <= 0.02f)
        return tiny;
    const float angle = 2.0f * std::acos(1.0f - 0.02f / radius);
    // For a huge radius 0.02 / radius vanishes in float rounding, the angle becomes 0, and the
    // division below would have no usable result.
    if (!(angle > 0.0f))
        return flat;
    return static_cast<int>(std::clamp(std::ceil(2.0f * kPi / angle), 8.0f, 256.0f));
}

// Finite points, each more than 1e-6 from the one kept before it; false for a
// non-finite point.
bool cleanPoints(const Figure& figure, std::vector<Point>& kept) {
    kept.clear();
    kept.reserve(figure.points.size());
    for (const Point p : figure.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        // Comparing with the last kept point, not the last input point, keeps a run of tiny steps
        // from vanishing altogether once it adds up to more than kTiny.
        if (kept.empty() || lengthOf(p - kept.back()) > kTiny)
            kept.push_back(p);
    }
    return true;
}

}  // namespace

Params paramsOf(drawing::api::IStrokeStyle* style) {
    Params params;
    auto* own = ownObject<mv::generic_graphics::StrokeStyle>(style, mv::generic_graphics::StrokeStyle::ownId);
    // Without a StrokeStyle to read from, the default Params stand.
    if (own == nullptr)
        return params;
    const drawing::StrokeStyleProperties& p = own->properties();
    params.capStyle = p.capStyle;
    params.lineJoin = p.lineJoin;
    params.miterLimit = p.miterLimit;
    params.dashStyle = p.dashStyle;
    params.dashOffset = p.dashOffset;
    params.dashes = own->dashes();
    return params;
}

void widen(const std::vector<Figure>& figures, float strokeWidth, const Params& params, std::vector<Figure>& out) {
    const float h = strokeWidth * 0.5f;
    // A limit below 1 would cut the miter nearer to the vertex than half the stroke width, so 1 is
    // the floor, and NaN takes it too.
    const float m = std::isnan(params.miterLimit) ? 1.0f : std::max(1.0f, params.miterLimit);

    // Entries alternate dash and gap in units of the stroke width: at width 3 the Dash style is 6
    // on, 6 off. A dash of 0 is a dot that gets its shape from the cap.
    std::vector<float> pattern;
    switch (params.dashStyle) {
    case drawing::DashStyle::Dash: pattern = {2, 2}; break;
    case drawing::DashStyle::Dot: pattern = {0, 2}; break;
    case drawing::DashStyle::DashDot: pattern = {2, 2, 0, 2}; break;
    case drawing::DashStyle::DashDotDot: pattern = {2, 2, 0, 2, 0, 2}; break;
    case drawing::DashStyle::Custom: pattern = params.dashes; break;
    default: break;
    }
    float period = 0.0f;
    for (float& entry : pattern) {
        // Negative and NaN entries both become 0, because std::max keeps its first argument when
        // the comparison fails.
        entry = std::max(0.0f, entry) * strokeWidth;
        period += entry;
    }

    // With no gap to alternate with, or no length to advance by, the stroke is drawn solid.
    if (pattern.size() < 2 || !(period > 0.0f)) {
        for (const Figure& figure : figures)
            widenFigure(figure, h, params.capStyle, params.lineJoin, m, out);
        return;
    }
    std::vector<Figure> pieces;
    // One budget covers all figures of the call. A figure that does not fit is drawn solid and
    // uses none of it; dashFigure() never adds more than it was given, so the subtraction cannot
    // wrap.
    std::size_t budget = kMaxDashPieces;
    for (const Figure& figure : figures) {
        pieces.clear();
        if (!dashFigure(figure, pattern, params.dashOffset * strokeWidth, pieces, budget)) {
            widenFigure(figure, h, params.capStyle, params.lineJoin, m, out);
            continue;
        }
        budget -= pieces.size();
        for (const Figure& piece : pieces)
            widenFigure(piece, h, params.capStyle, params.lineJoin, m, out);
    }
}

// Appends an open piece for each dash. False means too many pieces, with out left as it was; true
// with no pieces means there was nothing to dash, and the figure then draws nothing.
bool dashFigure(const Figure& figure, const std::vector<float>& pattern, float offset, std::vector<Figure>& out,
                std::size_t maxPieces) {
    std::vector<Point> p;
    if (!cleanPoints(figure, p))
        return true;
    if (figure.closed) {
        if (p.size() < 2)
            return true;
        // The closing edge becomes a real segment, so dashes run along it too.
        if (lengthOf(p.back() - p.front()) > kTiny)
            p.push_back(p.front());
    }
    const std::size_t n = p.size();
    if (n < 2)
        return true;

    // Distance along the path up to each point, in double so that many short segments do not lose
    // precision.
    std::vector<double> cum(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
        cum[i] = cum[i - 1] + lengthOf(p[i] - p[i - 1]);
    const double total = cum[n - 1];
    if (!(total > 0.0))
        return true;

    double period = 0.0;
    for (const float entry : pattern)
        period += entry;
    double phase = std::fmod(static_cast<double>(offset), period);
    // fmod of an infinite offset is NaN. For a finite one it keeps the offset's sign, so a
    // negative phase is moved up by a period.
    if (std::isnan(phase))
        return true;
    if (phase < 0.0)
        phase += period;
    // Bounded before any piece is made: a tiny period on a long path would
    // otherwise loop and allocate without end.
    if (total / period > static_cast<double>(maxPieces))
        return false;

    const std::size_t length = pattern.size();
    std::size_t v = 0;
    // Finds the entry in force at the path's start. With pattern 2, 2 and offset -1 the phase is
    // 3, which leaves entry 1 with phase 1: the gap lasts until 1 and a dash covers 1 to 3. A zero
    // entry stops the walk, so a dot lying exactly on the start is not skipped.
    while (pattern[v] > 0.0f && phase >= pattern[v]) {
        phase -= pattern[v];
        v = (v + 1) % length;
    }

    // Distances only grow from one call to the next, so the segment search
    // resumes where the last one ended.
    std::size_t i = 1;
    const auto pointAt = [&](double a) {
        a = std::clamp(a, 0.0, total);
        while (i < n - 1 && a > cum[i])
            ++i;
        const double span = cum[i] - cum[i - 1];
        const double t = span > 0.0 ? (a - cum[i - 1]) / span : 0.0;
        return Point{static_cast<float>(p[i - 1].x + t * (static_cast<double>(p[i].x) - p[i - 1].x)),
                     static_cast<float>(p[i - 1].y + t * (static_cast<double>(p[i].y) - p[i - 1].y))};
    };

    const std::size_t before = out.size();
    std::size_t next = 1;  // first kept point that may lie inside the coming piece
    double start = -phase;
    while (true) {
        const double end = start + pattern[v];
        // Even entries are dashes. One that ended before the path began is passed over.
        if (v % 2 == 0 && end >= 0.0) {
            if (out.size() - before >= maxPieces) {
                // Drops this call's pieces, so the caller can draw the whole figure solid without
                // doubling parts of it.
                out.resize(before);
                return false;
            }
            const double s = std::max(start, 0.0);
            const double e = std::min(total, end);
            Figure piece;
            piece.filled = true;
            piece.closed = false;
            piece.points.push_back(pointAt(s));
            // A dot has s equal to e and stays a single point, which widenFigure() turns into a
            // cap shape.
            if (s < e) {
                // Corners strictly inside the dash are copied: with a corner at 4, a dash from 3
                // to 5 gets the points at 3, 4 and 5. Strict comparisons avoid repeating a corner
                // that is also an end.
                while (next < n && cum[next] <= s)
                    ++next;
                for (std::size_t j = next; j < n && cum[j] < e; ++j)
                    piece.points.push_back(p[j]);
                piece.points.push_back(pointAt(e));
            }
            out.push_back(std::move(piece));
        }
        v = (v + 1) % length;
        // Reaching the end stops the loop before another entry starts there: pattern 0, 2 on a
        // path of length 4 gives dots at 0 and 2, none at 4.
        if (!(end < total))
            break;
        start = end;
    }
    return true;
}

void widenFigure(const Figure& figure, float h, CapStyle cap, LineJoin join, float m, std::vector<Figure>& out) {
    std::vector<Point> p;
    if (!cleanPoints(figure, p) || p.empty())
        return;
    bool single = p.size() == 1;
    // A repeated first point is dropped, since indices wrap round and the closing segment would
    // otherwise have almost no length to take a direction from.
    if (figure.closed && p.size() >= 2 && lengthOf(p.back() - p.front()) <= kTiny) {
        if (p.size() == 2)
            single = true;
        else
            p.pop_back();
    }
    if (single) {
        const Point c = p.front();
        // A lone point has no direction, so its square is aligned to the axes; caps other than
        // round and square leave no mark.
        if (cap == CapStyle::Round)
            emitDisc(out, c, h);
        else if (cap == CapStyle::Square)
            emitPolygon(out, {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}});
        return;
    }

    const std::size_t n = p.size();
    const std::size_t segments = figure.closed ? n : n - 1;
    // normal() offsets to one side only, so the other side of the stroke comes from walking the
    // points in reverse.
    std::vector<Point> rev(p.rbegin(), p.rend());
    std::vector<Point> dir(segments), rdir(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = p[(i + 1) % n] - p[i];
        const Point b = rev[(i + 1) % n] - rev[i];
        const float la = lengthOf(a);
        const float lb = lengthOf(b);
        if (!(la > 0.0f) || !(lb > 0.0f))
            return;
        dir[i] = a * (1.0f / la);
        rdir[i] = b * (1.0f / lb);
    }

    if (figure.closed) {
        const auto side = [&](const std::vector<Point>& q, const std::vector<Point>& d) {
            std::vector<Point> outline;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t before = (i + n - 1) % n;
                // The shorter neighbouring segment limits how far an inner join may reach.
                const float maxLength = std::min(lengthOf(q[(i + 1) % n] - q[i]), lengthOf(q[i] - q[before]));
                appendJoin(outline, q[i], d[before], d[i], h, join, m, maxLength);
            }
            return outline;
        };
        std::vector<Point> a = side(p, dir);
        std::vector<Point> b = side(rev, rdir);
        float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (const Point q : p) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        // So thick that the inner outline folds over itself: fill the whole figure.
        if (h >= 0.5f * std::min(maxX - minX, maxY - minY)) {
            // For a positive area the forward walk offsets inwards, so a is the inner outline and
            // goes; otherwise b does. A 10 by 4 rectangle loses its inner outline from h = 2.
            if (signedArea(p) > 0.0)
                a.clear();
            else
                b.clear();
        }
        if (a.size() > 2)
            emitContour(out, std::move(a));
        if (b.size() > 2)
            emitContour(out, std::move(b));
        return;
    }

    // The contour runs along one side, round the end cap, back along the other side and round the
    // start cap. The order matters, as each part begins where the previous one stops.
    std::vector<Point> outline;
    appendOpenSide(outline, p, dir, h, join, m);
    appendCap(outline, p[n - 1], dir[n - 2], h, cap);
    appendOpenSide(outline, rev, rdir, h, join, m);
    appendCap(outline, p[0], rdir[n - 2], h, cap);
    // A straight stroke already comes out negative; the reversal gives the remaining outlines the
    // same direction, which is also the one emitPolygon() produces.
    if (signedArea(outline) > 0.0)
        std::reverse(outline.begin(), outline.end());
    if (outline.size() > 2)
        emitContour(out, std::move(outline));
}

// Needs at least two points. The ends are plain offsets, to which appendCap() connects.
void appendOpenSide(std::vector<Point>& outline, const std::vector<Point>& q, const std::vector<Point>& dir, float h,
                    LineJoin join, float m) {
    const std::size_t n = q.size();
    outline.push_back(q[0] + normal(dir[0], h));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const float maxLength = std::min(lengthOf(q[i + 1] - q[i]), lengthOf(q[i] - q[i - 1]));
        appendJoin(outline, q[i], dir[i - 1], dir[i], h, join, m, maxLength);
    }
    outline.push_back(q[n - 1] + normal(dir[n - 2], h));
}

// Adds the outline's points at one corner. The sign of cross tells whether the offset side is
// inside or outside the turn: travelling (1,0) then (0,1) gives 1, the inner side.
void appendJoin(std::vector<Point>& outline, Point vertex, Point dIn, Point dOut, float h, LineJoin join, float m,
                float maxLength) {
    const Point nIn = normal(dIn, h);
    const Point nOut = normal(dOut, h);
    const Point b = vertex + nIn;
    const Point d = vertex + nOut;
    const float cross = dIn.x * dOut.y - dOut.x * dIn.y;
    const float dot = dotOf(dIn, dOut);
    // Nearly straight on, both offsets coincide and one point is enough. The dot test keeps a
    // reversal, whose cross is also near 0, out of this case.
    if (std::fabs(cross) < 1e-6f && dot > 0.0f) {
        outline.push_back(b);
        return;
    }
    const auto bevel = [&] {
        outline.push_back(b);
        outline.push_back(d);
    };
    const Point e = nIn + nOut;
    const float g = lengthOf(e);
    // The cosine of half the turn, so the offset edges meet h / c from the vertex, along e. For a
    // right angle c is about 0.707 and the distance 1.414 h. In a full reversal the normals cancel
    // and c is set to 0.
    const float c = g > 1e-6f ? dotOf(e, nIn) / (h * g) : 0.0f;

    if (cross >= 0.0f) {
        // Inner side: where the two offset edges meet, when that lies within both segments.
        if (g > 1e-6f && c > 1e-4f && maxLength >= h / c)
            outline.push_back(vertex + e * ((h / c) / g));
        else
            bevel();
        return;
    }

    if (join == LineJoin::Round) {
        const float a0 = std::atan2(nIn.y, nIn.x);
        // The difference of two atan2 results can pass half a turn; wrapping picks the short way,
        // so from -170 to 170 degrees is -20, not 340.
        float sweep = std::atan2(nOut.y, nOut.x) - a0;
        while (sweep > kPi)
            sweep -= 2.0f * kPi;
        while (sweep < -kPi)
            sweep += 2.0f * kPi;
        appendArc(outline, vertex, h, a0, sweep);
        return;
    }
    if (join != LineJoin::Miter && join != LineJoin::MiterOrBevel) {
        bevel();
        return;
    }
    // Close to a reversal the miter tip runs off towards infinity.
    if (!(g > 1e-6f) || !(c > 1e-4f)) {
        bevel();
        return;
    }
    const float l = h / c;
    const Point tip = vertex + e * (l / g);
    if (l <= m * h) {
        outline.push_back(b);
        outline.push_back(tip);
        outline.push_back(d);
        return;
    }
    // The bevel edge lies v from the vertex and the tip l, so f is the share of the way between
    // them at which m * h falls. With h = 1, m = 1 and a right angle: v = 0.707, l = 1.414, f =
    // 0.414.
    const float v = h * c;
    if (join == LineJoin::MiterOrBevel || !(l - v > 1e-6f)) {
        bevel();
        return;
    }
    // Cut the miter at m half widths from the vertex.
    const float f = std::clamp((m * h - v) / (l - v), 0.0f, 1.0f);
    outline.push_back(b);
    outline.push_back(b + (tip - b) * f);
    outline.push_back(d + (tip - d) * f);
    outline.push_back(d);
}

// d points out of the stroke. Square corners sit h beyond the end; for a flat cap nothing is
// added, as the outline's next point already closes the end straight across.
void appendCap(std::vector<Point>& outline, Point end, Point d, float h, CapStyle cap) {
    const Point n = normal(d, h);
    if (cap == CapStyle::Square) {
        outline.push_back(end + n + d * h);
        outline.push_back(end - n + d * h);
    } else if (cap == CapStyle::Round) {
        int k = 2;
        if (h > 0.02f) {
            const float angle = 2.0f * std::acos(1.0f - 0.02f / h);
            if (!(angle > 0.0f)) {
                k = 128;
            } else {
                const float perCircle = std::clamp(std::ceil(2.0f * kPi / angle), 8.0f, 256.0f);
                k = std::max(1, static_cast<int>(std::ceil(perCircle * 0.5f)));
            }
        }
        // Angles fall by half a turn from +n through d to -n, joining the side just drawn to the
        // one that follows. Rising angles would bend the cap back into the stroke.
        const float a0 = std::atan2(n.y, n.x);
        for (int i = 0; i <= k; ++i) {
            const float a = a0 - static_cast<float>(i) * kPi / static_cast<float>(k);
            outline.push_back({end.x + h * std::cos(a), end.y + h * std::sin(a)});
        }
    }
}

void appendArc(std::vector<Point>& outline, Point centre, float r, float a0, float sweep) {
    const int perCircle = segmentsPerCircle(r, 4, 256);
    // The arc takes its share of a full circle's segments, rounded up: radius 1 and a sweep of 1
    // radian give 16 / 6.28, so 3 steps and 4 points, both ends included.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * static_cast<float>(perCircle) / (2.0f * kPi))));
    for (int i = 0; i <= steps; ++i) {
        const float a = a0 + static_cast<float>(i) * sweep / static_cast<float>(steps);
        outline.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
}

void emitPolygon(std::vector<Figure>& out, std::vector<Point> points) {
    if (points.size() < 3)
        return;
    const double area = signedArea(points);
    if (area == 0.0)
        return;
    // Gives polygons one common direction; the squares and discs built here arrive positive and
    // are turned round.
    if (area > 0.0)
        std::reverse(points.begin(), points.end());
    emitContour(out, std::move(points));
}

void emitContour(std::vector<Figure>& out, std::vector<Point> points) {
    Figure figure;
    figure.points = std::move(points);
    figure.filled = true;
    figure.closed = true;
    out.push_back(std::move(figure));
}

void emitDisc(std::vector<Figure>& out, Point centre, float r) {
    const int k = segmentsPerCircle(r, 4, 256);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(k));
    // Stops before the full turn, since the contour is closed and a repeated first point would add
    // an empty edge.
    for (int i = 0; i < k; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(k);
        points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    emitPolygon(out, std::move(points));
}

}  // namespace vorn::cpugfx::stroke
