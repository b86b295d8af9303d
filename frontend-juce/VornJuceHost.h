#pragma once
// The drawing interface on JUCE, as the host view hands it to its clients.

#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JuceBrushes.h"
#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceGraphicsContext.h"
#include "frontend-juce/JucePathGeometry.h"
#include "frontend-juce/JuceTextFormat.h"
#include "frontend-juce/JuceTransforms.h"
#include "frontend-juce/PixelConversion.h"
