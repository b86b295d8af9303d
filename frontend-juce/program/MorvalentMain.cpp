// The process entry of the JUCE program.

#include "frontend-juce/Main.h"

START_JUCE_APPLICATION(MorvalentJuceApplication)
