#pragma once
// One FreeType library for the installed fonts' faces. FreeType lets a library
// open and close faces from one thread at a time; each face is then used by
// its own typeface only.

#include <juce_core/juce_core.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace vorn::jucegfx {

class FreeTypeLibrary {
public:
    /// Without FreeType every open fails. // [any thread]
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
    }
    /// Every face it opened must be closed by now. // [any thread]
    ~FreeTypeLibrary() {
        if (library_ != nullptr)
            FT_Done_FreeType(library_);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    /// Face `index` of `file`, or nullptr. // [any thread]
    FT_Face open(const juce::File& file, int index) {
        const std::lock_guard<std::mutex> lock(mutex_);
        FT_Face face = nullptr;
        if (library_ == nullptr || FT_New_Face(library_, file.getFullPathName().toUTF8(), index, &face) != 0)
            return nullptr;
        return face;
    }
    /// Closes a face open gave. // [any thread]
    void close(FT_Face face) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (face != nullptr)
            FT_Done_Face(face);
    }

private:
    std::mutex mutex_;
    FT_Library library_ = nullptr;
};

}  // namespace vorn::jucegfx
