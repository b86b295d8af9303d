#pragma once
// Text tests share one engine wired to the system font finder, with every
// request it sends recorded, and faces opened straight from DejaVu files.

#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/FontLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cpugfx_test {

inline const std::string dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string dejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct RecordingFinder {
    std::vector<vorn::drawing::FontRequest> requests;
    vorn::drawing::CpuTextEngine::FontFinder finder() {
        return [this](const vorn::drawing::FontRequest& request, vorn::drawing::FontData& data) {
            requests.push_back(request);
            return vorn::drawing::findFont(request, data);
        };
    }
};

/// A face of the file at `path`, opened by `engine`.
inline std::shared_ptr<vorn::drawing::detail::FontFace> openFace(vorn::drawing::CpuTextEngine& engine,
                                                                const std::string& path) {
    vorn::drawing::FontData data;
    EXPECT_TRUE(vorn::drawing::detail::readWholeFile(path, data.bytes)) << path;
    data.path = path;
    return engine.adoptFace(data, 0);
}

/// A format of "DejaVu Sans" at `size`, owned by the caller (one reference).
inline vorn::drawing::CpuTextFormat* dejaVuFormat(vorn::drawing::CpuTextEngine& engine, float size = 14.0f,
                                                  std::int32_t flags = 0) {
    vorn::drawing::api::ITextFormat* format = nullptr;
    EXPECT_EQ(engine.createTextFormat("DejaVu Sans", vorn::drawing::FontWeight(400), vorn::drawing::FontStyle(0),
                                      vorn::drawing::FontStretch(5), size, flags, &format),
              0);
    return vorn::drawing::CpuTextFormat::fromInterface(format);
}

}  // namespace cpugfx_test
