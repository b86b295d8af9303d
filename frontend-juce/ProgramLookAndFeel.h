#pragma once

// The program's look and feel: JUCE's own, drawing text in the installed
// fonts' kerned typefaces, which lay text out as JUCE's do at a fraction of the
// cost of a glyph's first load.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvalent::juce_frontend
{

class ProgramLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /// The installed fonts' typeface for `font`. // [GUI thread]
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
};

}  // namespace morvalent::juce_frontend
