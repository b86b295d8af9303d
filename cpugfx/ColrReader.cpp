/*
 * Reports a colour glyph's paint graph as a series of calls on a GlyphPaintFuncs table, in one of
 * two ways chosen at compile time. With HarfBuzz 7 or later, hb_font_paint_glyph walks the graph
 * and small adapters pass its callbacks on. With older versions the COLR and CPAL tables are
 * parsed here: Table holds the data, Bytes does bounds-checked reads, basePaint finds the root and
 * Walker recurses from it. That walk runs twice, first without callbacks to validate the graph and
 * then to report it. Both ways offer the same three functions, so callers need not know which one
 * is built.
 */
#include "cpugfx/ColrReader.h"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::drawing::detail {

#if HB_VERSION_ATLEAST(7, 0, 0)

namespace {

// Passed to HarfBuzz as the paint data, so the shared adapters can find the caller's table and
// context. It lives on paintGlyph's stack, which is enough because the callbacks run inside that
// call.
struct Forward {
    const GlyphPaintFuncs* funcs;
    void* data;
};

PaintColorLine readLine(hb_color_line_t* line) {
    PaintColorLine result;
    // With no output array this call just returns the total, which sizes the buffer for the second
    // call. There `fetched` goes in as the capacity and comes back as the number written.
    const unsigned count = hb_color_line_get_color_stops(line, 0, nullptr, nullptr);
    std::vector<hb_color_stop_t> stops(count);
    unsigned fetched = count;
    hb_color_line_get_color_stops(line, 0, &fetched, stops.data());
    for (unsigned i = 0; i < fetched && i < count; ++i)
        result.stops.push_back({stops[i].offset, stops[i].color});
    result.extend = static_cast<std::int32_t>(hb_color_line_get_extend(line));
    return result;
}

hb_paint_funcs_t* forwardingFuncs() {
    // Built on first use, then kept for the life of the process and shared by all calls. The
    // adapters capture nothing, so they convert to plain function pointers, and the state arrives
    // through `d`. Paint operations with no adapter keep HarfBuzz's default, which draws nothing;
    // sweep gradients are among them.
    static hb_paint_funcs_t* const funcs = [] {
        hb_paint_funcs_t* f = hb_paint_funcs_create();
        hb_paint_funcs_set_push_transform_func(
            f,
            [](hb_paint_funcs_t*, void* d, float xx, float yx, float xy, float yy, float dx, float dy, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->pushTransform(w->data, xx, yx, xy, yy, dx, dy);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_pop_transform_func(
            f,
            [](hb_paint_funcs_t*, void* d, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->popTransform(w->data);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_push_clip_glyph_func(
            f,
            [](hb_paint_funcs_t*, void* d, hb_codepoint_t glyph, hb_font_t* font, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->pushClipGlyph(w->data, glyph, font);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_push_clip_rectangle_func(
            f,
            [](hb_paint_funcs_t*, void* d, float x0, float y0, float x1, float y1, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->pushClipRectangle(w->data, x0, y0, x1, y1);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_pop_clip_func(
            f,
            [](hb_paint_funcs_t*, void* d, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->popClip(w->data);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_color_func(
            f,
            [](hb_paint_funcs_t*, void* d, hb_bool_t foreground, hb_color_t color, void*) {
                auto* w = static_cast<Forward*>(d);
                w->funcs->color(w->data, foreground != 0, color);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_linear_gradient_func(
            f,
            [](hb_paint_funcs_t*, void* d, hb_color_line_t* line, float x0, float y0, float x1, float y1, float x2,
               float y2, void*) {
                auto* w = static_cast<Forward*>(d);
                // The copy lasts just for this call, so a callback must not keep the pointer.
                const PaintColorLine read = readLine(line);
                w->funcs->linearGradient(w->data, &read, x0, y0, x1, y1, x2, y2);
            },
            nullptr, nullptr);
        hb_paint_funcs_set_radial_gradient_func(
            f,
            [](hb_paint_funcs_t*, void* d, hb_color_line_t* line, float x0, float y0, float r0, float x1, float y1,
               float r1, void*) {
                auto* w = static_cast<Forward*>(d);
                const PaintColorLine read = readLine(line);
                w->funcs->radialGradient(w->data, &read, x0, y0, r0, x1, y1, r1);
            },
            nullptr, nullptr);
        // Immutable from here on, so later calls cannot change the shared table.
        hb_paint_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

bool faceHasPaint(hb_face_t* face) { return hb_ot_color_has_paint(face) != 0; }

bool glyphHasPaint(hb_face_t* face, std::uint32_t glyph) { return hb_ot_color_glyph_has_paint(face, glyph) != 0; }

void paintGlyph(hb_font_t* font, std::uint32_t glyph, const GlyphPaintFuncs& funcs, void* data,
                std::uint32_t foreground) {
    Forward forward{&funcs, data};
    // The 0 selects the font's first palette.
    hb_font_paint_glyph(font, glyph, forwardingFuncs(), &forward, 0, foreground);
}

#else

namespace {

// This palette index stands for the caller's foreground colour and is not looked up in CPAL.
constexpr std::uint32_t foregroundIndex = 0xFFFF;
// Limits the recursion, and with it the stack a nested or looping graph can use.
constexpr int maxDepth = 64;
constexpr std::size_t maxVisits = 100000;

/// A table as bytes; every read is checked against its length.
class Bytes {
public:
    Bytes() = default;
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Written with a subtraction so that a huge `count` cannot wrap the sum. `at` is compared
    // first, which keeps size_ - at from going below zero. With size 12 and at 10, a count of 2
    // fits and 3 does not.
    bool has(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }
    bool u8(std::size_t at, std::uint32_t& v) const {
        if (!has(at, 1))
            return false;
        v = data_[at];
        return true;
    }
    bool u16(std::size_t at, std::uint32_t& v) const {
        if (!has(at, 2))
            return false;
        // Font tables are big-endian: the bytes 01 02 read as 258. In all these readers a failed
        // read leaves `v` untouched.
        v = (std::uint32_t{data_[at]} << 8) | data_[at + 1];
        return true;
    }
    bool u24(std::size_t at, std::uint32_t& v) const {
        if (!has(at, 3))
            return false;
        v = (std::uint32_t{data_[at]} << 16) | (std::uint32_t{data_[at + 1]} << 8) | data_[at + 2];
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& v) const {
        std::uint32_t hi = 0, lo = 0;
        if (!u16(at, hi) || !u16(at + 2, lo))
            return false;
        v = (hi << 16) | lo;
        return true;
    }
    bool s16(std::size_t at, float& v) const {
        std::uint32_t raw = 0;
        if (!u16(at, raw))
            return false;
        // Goes through int16 to recover the sign: 0xFFFF becomes -1, not 65535.
        v = static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)));
        return true;
    }
    bool f2dot14(std::size_t at, float& v) const {
        if (!s16(at, v))
            return false;
        // Two integer bits with the sign and 14 fraction bits, so the range is -2 up to just under
        // 2: 0x6000 is 24576 / 16384 = 1.5.
        v /= 16384.0f;
        return true;
    }
    bool fixed(std::size_t at, float& v) const {
        std::uint32_t raw = 0;
        if (!u32(at, raw))
            return false;
        // Signed 16.16 fixed point: 0x00018000 is 98304 / 65536 = 1.5.
        v = static_cast<float>(static_cast<std::int32_t>(raw)) / 65536.0f;
        return true;
    }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

/// One table of the face, held for as long as this lives.
struct Table {
    hb_blob_t* blob;
    Bytes bytes;
    Table(hb_face_t* face, hb_tag_t tag) : blob(hb_face_reference_table(face, tag)) {
        unsigned length = 0;
        const char* data = hb_blob_get_data(blob, &length);
        // Without data `bytes` stays empty, so a missing table makes later reads fail and needs no
        // case of its own.
        if (data != nullptr)
            bytes = Bytes(reinterpret_cast<const std::uint8_t*>(data), length);
    }
    ~Table() { hb_blob_destroy(blob); }
    // A copy would release the same blob reference twice.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
};

/// The base glyph list's paint of `glyph`; 0 when there is none.
std::size_t basePaint(const Bytes& colr, std::uint32_t glyph) {
    // The list offset at byte 14 exists from version 1 on, so the version is tested before it is
    // read. Returning 0 for "none" is unambiguous, as offset 0 is the table's own header.
    std::uint32_t version = 0, listOffset = 0, count = 0;
    if (!colr.u16(0, version) || version < 1 || !colr.u32(14, listOffset) || listOffset == 0 ||
        !colr.u32(listOffset, count))
        return 0;
    // Records are six bytes each and sorted by glyph id.
    std::size_t lo = 0, hi = count;
    // Checking the whole list here lets the search below ignore the results of its reads.
    if (!colr.has(std::size_t{listOffset} + 4, std::size_t{count} * 6))
        return 0;
    while (lo < hi) {
        // For ids 5, 9, 12 and glyph 12, mid is 1 first; 9 is too small, so lo becomes 2 and the
        // next probe matches.
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t at = std::size_t{listOffset} + 4 + mid * 6;
        std::uint32_t id = 0, offset = 0;
        colr.u16(at, id);
        colr.u32(at + 2, offset);
        // The stored offset counts from the start of the list, not of the table.
        if (id == glyph)
            return offset == 0 ? 0 : std::size_t{listOffset} + offset;
        if (id < glyph)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

/// Walks one graph. A dry run only checks it; the drawing run then reports
/// its operations, so a malformed graph reports nothing at all.
class Walker {
public:
    // A null `funcs` makes this a dry run. The tables are held by reference and must outlive the
    // walker.
    Walker(const Bytes& colr, const Bytes& cpal, hb_font_t* font, const GlyphPaintFuncs* funcs, void* data,
           std::uint32_t foreground)
        : colr_(colr), cpal_(cpal), font_(font), funcs_(funcs), data_(data), foreground_(foreground) {}

    bool glyph(std::uint32_t id, int depth) {
        // glyphs_ lists the glyphs being walked at this moment, from the root down. A glyph may
        // appear twice side by side, since it is popped when done, but not inside itself.
        for (std::uint32_t seen : glyphs_)
            if (seen == id)
                return false;  // reaches itself again
        const std::size_t at = basePaint(colr_, id);
        if (at == 0)
            return false;
        glyphs_.push_back(id);
        const bool ok = paint(at, depth);
        glyphs_.pop_back();
        return ok;
    }

private:
    bool draw() const { return funcs_ != nullptr; }

    bool color(std::uint32_t index, float alpha, std::uint32_t& out) const {
        std::uint32_t c = foreground_;
        if (index != foregroundIndex) {
            // Uses the first palette: entries per palette at byte 2, the offset of the colour
            // records at byte 8 and the palette's first record index at byte 12.
            std::uint32_t entries = 0, recordsOffset = 0, first = 0;
            if (!cpal_.u16(2, entries) || !cpal_.u32(8, recordsOffset) || !cpal_.u16(12, first) || index >= entries ||
                !cpal_.has(std::size_t{recordsOffset} + (std::size_t{first} + index) * 4, 4))
                return false;
            const std::uint8_t* r = cpal_.data() + recordsOffset + (std::size_t{first} + index) * 4;
            // Records are B, G, R, A bytes; HarfBuzz colours hold them in that order from the top.
            c = (std::uint32_t{r[0]} << 24) | (std::uint32_t{r[1]} << 16) | (std::uint32_t{r[2]} << 8) | r[3];
        }
        // Scales the colour's own alpha and rounds: 255 * 0.5 = 127.5 becomes 128. The clamp is
        // needed because the factor can be negative or above 1.
        const float a = std::clamp(static_cast<float>(c & 0xFFu) * alpha, 0.0f, 255.0f);
        out = (c & 0xFFFFFF00u) | static_cast<std::uint32_t>(a + 0.5f);
        return true;
    }

    bool line(std::size_t at, bool variable, PaintColorLine& out) const {
        std::uint32_t extend = 0, count = 0;
        if (!colr_.u8(at, extend) || !colr_.u16(at + 1, count))
            return false;
        // A stop is offset, palette index and alpha, two bytes each. The variable form adds four
        // bytes that are skipped, so three variable stops take 30 bytes.
        const std::size_t stride = variable ? 10 : 6;
        // Covers all the stops at once, which is why the reads in the loop are not tested.
        if (!colr_.has(at + 3, std::size_t{count} * stride))
            return false;
        out.extend = static_cast<std::int32_t>(extend);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t s = at + 3 + i * stride;
            float offset = 0.0f, alpha = 0.0f;
            std::uint32_t index = 0, c = 0;
            colr_.f2dot14(s, offset);
            colr_.u16(s + 2, index);
            colr_.f2dot14(s + 4, alpha);
            if (!color(index, alpha, c))
                return false;
            out.stops.push_back({offset, c});
        }
        return true;
    }

    bool child(std::size_t at, std::size_t field, std::size_t& out) const {
        std::uint32_t offset = 0;
        // Offsets count from the start of the paint that holds them, and 0 means no child. The
        // target is not checked here; the first read at it does that.
        if (!colr_.u24(at + field, offset) || offset == 0)
            return false;
        out = at + offset;
        return true;
    }

    // A child under one transform, pushed and popped around it.
    bool transformed(std::size_t at, int depth, float xx, float yx, float xy, float yy, float dx, float dy) {
        std::size_t sub = 0;
        if (!child(at, 1, sub))
            return false;
        if (draw())
            funcs_->pushTransform(data_, xx, yx, xy, yy, dx, dy);
        // The pop follows even when the child fails, so pushes and pops stay balanced.
        const bool ok = paint(sub, depth + 1);
        if (draw())
            funcs_->popTransform(data_);
        return ok;
    }

    // A transform about a centre: moved there, transformed, moved back.
    bool centred(std::size_t at, int depth, float xx, float yx, float xy, float yy, float cx, float cy) {
        // The translation is the centre minus its transformed position, which leaves the centre
        // fixed. Scaling x by 2 about cx = 10 gives dx = 10 - 20 = -10, and 10 maps to 2 * 10 - 10
        // = 10.
        return transformed(at, depth, xx, yx, xy, yy, cx - xx * cx - xy * cy, cy - yx * cx - yy * cy);
    }

    bool paint(std::size_t at, int depth) {
        // Shared layers can multiply the work of a small table; past the budget it is refused.
        if (depth >= maxDepth || ++visits_ > maxVisits)
            return false;
        std::uint32_t format = 0;
        if (!colr_.u8(at, format))
            return false;
        // Odd formats from 3 on are the variable forms of the one before, read at
        // their default values; 11 (another colour glyph) has no variable form.
        const bool variable = format >= 3 && format <= 31 && format % 2 == 1 && format != 11;
        // Format 5 is read as 4 and 13 as 12, while 11 stays 11. The fields read below sit at the
        // same offsets in both forms, so one case serves the pair.
        const std::uint32_t base = variable ? format - 1 : format;
        float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        switch (base) {
        case 1: {  // layers
            std::uint32_t count = 0, first = 0, listOffset = 0, layers = 0;
            // The paint names a run of entries in the layer list shared by the whole table, whose
            // offset is at byte 18 of the header. The run has to end within that list.
            if (!colr_.u8(at + 1, count) || !colr_.u32(at + 2, first) || !colr_.u32(18, listOffset) ||
                listOffset == 0 || !colr_.u32(listOffset, layers) || std::size_t{first} + count > layers)
                return false;
            // Later layers are reported after earlier ones and so land on top. Their offsets count
            // from the start of the layer list, not from this paint.
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t offset = 0;
                if (!colr_.u32(std::size_t{listOffset} + 4 + (std::size_t{first} + i) * 4, offset) || offset == 0 ||
                    !paint(std::size_t{listOffset} + offset, depth + 1))
                    return false;
            }
            return true;
        }
        case 2: {  // solid
            std::uint32_t index = 0, value = 0;
            // The colour is resolved in the dry run too, so a bad palette index refuses the glyph
            // before anything is reported.
            if (!colr_.u16(at + 1, index) || !colr_.f2dot14(at + 3, a) || !color(index, a, value))
                return false;
            if (draw())
                funcs_->color(data_, index == foregroundIndex, value);
            return true;
        }
        case 4: {  // linear gradient
            std::size_t lineAt = 0;
            PaintColorLine stops;
            // The six values are the points p0, p1 and p2, as x and y in turn.
            if (!child(at, 1, lineAt) || !line(lineAt, variable, stops) || !colr_.s16(at + 4, a) ||
                !colr_.s16(at + 6, b) || !colr_.s16(at + 8, c) || !colr_.s16(at + 10, d) || !colr_.s16(at + 12, e) ||
                !colr_.s16(at + 14, f))
                return false;
            if (draw())
                funcs_->linearGradient(data_, &stops, a, b, c, d, e, f);
            return true;
        }
        case 6: {  // radial gradient
            std::size_t lineAt = 0;
            PaintColorLine stops;
            std::uint32_t r0 = 0, r1 = 0;
            // Centres are signed but radii are not, so the radii are read with u16 and converted
            // to float when reported.
            if (!child(at, 1, lineAt) || !line(lineAt, variable, stops) || !colr_.s16(at + 4, a) ||
                !colr_.s16(at + 6, b) || !colr_.u16(at + 8, r0) || !colr_.s16(at + 10, c) || !colr_.s16(at + 12, d) ||
                !colr_.u16(at + 14, r1))
                return false;
            if (draw())
                funcs_->radialGradient(data_, &stops, a, b, static_cast<float>(r0), c, d, static_cast<float>(r1));
            return true;
        }
        case 8:  // sweep gradients are not drawn
            // Counts as success, so the rest of the graph is still painted.
            return true;
        case 10: {  // glyph clip
            std::size_t sub = 0;
            std::uint32_t id = 0;
            if (!child(at, 1, sub) || !colr_.u16(at + 4, id))
                return false;
            if (draw())
                funcs_->pushClipGlyph(data_, id, font_);
            // The child is painted inside the clip, and the clip is popped even if the child
            // fails.
            const bool ok = paint(sub, depth + 1);
            if (draw())
                funcs_->popClip(data_);
            return ok;
        }
        case 11: {  // another colour glyph
            std::uint32_t id = 0;
            // Goes through glyph() again, so the loop check also covers references between glyphs.
            return colr_.u16(at + 1, id) && glyph(id, depth + 1);
        }
        case 12: {  // affine transform
            std::size_t m = 0;
            // The matrix is a block of its own, reached by a second offset at byte 4. Its six
            // values are in the order xx, yx, xy, yy, dx, dy, which transformed() takes as they
            // come.
            if (!child(at, 4, m) || !colr_.fixed(m, a) || !colr_.fixed(m + 4, b) || !colr_.fixed(m + 8, c) ||
                !colr_.fixed(m + 12, d) || !colr_.fixed(m + 16, e) || !colr_.fixed(m + 20, f))
                return false;
            return transformed(at, depth, a, b, c, d, e, f);
        }
        case 14:  // translate
            // As in the cases below, all fields are read before transformed() runs, so a truncated
            // paint pushes nothing.
            return colr_.s16(at + 4, a) && colr_.s16(at + 6, b) && transformed(at, depth, 1, 0, 0, 1, a, b);
        case 16:  // scale
            return colr_.f2dot14(at + 4, a) && colr_.f2dot14(at + 6, b) && transformed(at, depth, a, 0, 0, b, 0, 0);
        case 18:  // scale about a centre
            return colr_.f2dot14(at + 4, a) && colr_.f2dot14(at + 6, b) && colr_.s16(at + 8, c) &&
                   colr_.s16(at + 10, d) && centred(at, depth, a, 0, 0, b, c, d);
        case 20:  // uniform scale
            return colr_.f2dot14(at + 4, a) && transformed(at, depth, a, 0, 0, a, 0, 0);
        case 22:  // uniform scale about a centre
            return colr_.f2dot14(at + 4, a) && colr_.s16(at + 6, c) && colr_.s16(at + 8, d) &&
                   centred(at, depth, a, 0, 0, a, c, d);
        case 24:  // rotate, in half turns
        case 26: {
            if (!colr_.f2dot14(at + 4, a))
                return false;
            // A value of 0.5 is a quarter turn: cs = 0 and sn = 1 take (1, 0) to (0, 1),
            // counter-clockwise with y pointing up.
            const float angle = a * std::numbers::pi_v<float>;
            const float cs = std::cos(angle), sn = std::sin(angle);
            if (base == 24)
                return transformed(at, depth, cs, sn, -sn, cs, 0, 0);
            return colr_.s16(at + 6, c) && colr_.s16(at + 8, d) && centred(at, depth, cs, sn, -sn, cs, c, d);
        }
        case 28:  // skew, in half turns
        case 30: {
            if (!colr_.f2dot14(at + 4, a) || !colr_.f2dot14(at + 6, b))
                return false;
            // The x angle is negated so that positive angles lean counter-clockwise: 0.25 gives
            // tan(-45 degrees) = -1 and moves (0, 1) to (-1, 1).
            const float x = std::tan(-a * std::numbers::pi_v<float>);
            const float y = std::tan(b * std::numbers::pi_v<float>);
            if (base == 28)
                return transformed(at, depth, 1, y, x, 1, 0, 0);
            return colr_.s16(at + 8, c) && colr_.s16(at + 10, d) && centred(at, depth, 1, y, x, 1, c, d);
        }
        case 32: {  // composite: the backdrop, then the source over it
            std::size_t source = 0, backdrop = 0;
            if (!child(at, 1, source) || !child(at, 5, backdrop))
                return false;
            // The order matters, because what is reported later is painted on top.
            return paint(backdrop, depth + 1) && paint(source, depth + 1);
        }
        default:  // not a paint format: the table is broken
            // The failure passes up through all callers, so one unknown format in the dry run
            // refuses the whole glyph.
            return false;
        }
    }

    const Bytes& colr_;
    const Bytes& cpal_;
    hb_font_t* font_;
    // Null during the dry run.
    const GlyphPaintFuncs* funcs_;
    void* data_;
    std::uint32_t foreground_;
    std::vector<std::uint32_t> glyphs_;
    // Counts paints over the whole run and is not lowered on return, unlike the depth, so it
    // limits the total work.
    std::size_t visits_ = 0;
};

}  // namespace

bool faceHasPaint(hb_face_t* face) {
    Table colr(face, HB_TAG('C', 'O', 'L', 'R'));
    std::uint32_t version = 0;
    // Looks at the header alone; whether a given glyph has a graph is for glyphHasPaint to tell.
    return colr.bytes.u16(0, version) && version >= 1;
}

bool glyphHasPaint(hb_face_t* face, std::uint32_t glyph) {
    Table colr(face, HB_TAG('C', 'O', 'L', 'R'));
    // Finds the glyph's record without walking its graph, so paintGlyph may still refuse a
    // malformed one.
    return basePaint(colr.bytes, glyph) != 0;
}

void paintGlyph(hb_font_t* font, std::uint32_t glyph, const GlyphPaintFuncs& funcs, void* data,
                std::uint32_t foreground) {
    hb_face_t* face = hb_font_get_face(font);
    // Both tables stay referenced until the function returns, which covers the two walks below.
    Table colr(face, HB_TAG('C', 'O', 'L', 'R'));
    Table cpal(face, HB_TAG('C', 'P', 'A', 'L'));
    // The dry run makes the same checks as the real one, so callbacks start after the whole graph
    // has been accepted. Each run has its own Walker, and so a fresh visit count.
    if (!Walker(colr.bytes, cpal.bytes, font, nullptr, nullptr, foreground).glyph(glyph, 0))
        return;
    Walker(colr.bytes, cpal.bytes, font, &funcs, data, foreground).glyph(glyph, 0);
}

#endif

}  // namespace vorn::drawing::detail
