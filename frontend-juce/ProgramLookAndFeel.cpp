/*
 * Answers JUCE's typeface lookups from the shared InstalledFonts instance rather than from
 * LookAndFeel_V4's own choice.
 */
#include "frontend-juce/ProgramLookAndFeel.h"

#include "frontend-juce/InstalledFonts.h"

namespace morvalent::juce_frontend
{

juce::Typeface::Ptr ProgramLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    return vorn::jucegfx::InstalledFonts::instance().typefaceFor(font);
}

}  // namespace morvalent::juce_frontend
