#pragma once

// Shared helpers of the registry tests: the message-box recorder and reading a
// Plugin text into a description.

#include <gtest/gtest.h>

#include <string>
#include <tinyxml2.h>
#include <vector>

#include "foundation/message_recorder.h"
#include "registry/UgDatabase.h"

/// Reads the first Plugin element of the text (at top level) into the description.
inline void scanPlugin(Module_Info& description, const char* xml)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    tinyxml2::XMLElement* plugin = document.FirstChildElement("Plugin");
    ASSERT_NE(plugin, nullptr);
    description.ScanXml(plugin);
}
