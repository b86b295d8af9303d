// fuzz-links:
// Markdown handed to the rich-text factory, parsed and cut into pieces. The
// parser is plain code, compiled in here so the fuzzer needs no JUCE.

#include "frontend-juce/MarkdownParser.cpp"
#include "fuzz/FuzzStartup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vorn::drawing::MarkdownParseResult result = vorn::drawing::parseMarkdown(text.c_str());
    const auto length = static_cast<std::int32_t>(result.text.size());
    std::int32_t position = 0;
    for (const vorn::drawing::MarkdownRun& piece : vorn::drawing::flattenRuns(result.runs, length)) {
        if (piece.start < position || piece.length <= 0 || piece.start + piece.length > length)
            __builtin_trap();
        position = piece.start + piece.length;
    }
    return 0;
}
