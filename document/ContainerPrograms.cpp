// A container's program commands that need no file: copying the current program
// under numbered names and the plug-in's numeric id.

#include <cctype>
#include <cstdint>
#include <string>

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "parameters/CPatchManager.h"

namespace
{
// Gives 0 to 15, or -1 for any other character, which isClassIdText uses as its digit test.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // tolower is undefined for negative char values, hence the unsigned char step. 'F' becomes 'f'
    // and gives 15.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "{8-4-4-4-12}" hexadecimal, nothing else: the positions read below exist and hold digits.
bool isClassIdText(const std::string& s)
{
    if (s.size() != 38 || s[0] != '{' || s[37] != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i)
    {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != '-' : hexDigit(s[i]) < 0)
            return false;
    }
    return true;
}

// Shifts in four bits per digit, so "1F" goes from 1 to 0x1F. The text must have passed
// isClassIdText first, because a -1 from hexDigit would set every bit of the value.
uint32_t hexAt(const std::string& s, std::size_t at, std::size_t digits)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value << 4 | static_cast<uint32_t>(hexDigit(s[at + i]));
    return value;
}
} // namespace

void CContainer::CopyPatch(int first, int last)
{
    CPatchManager* manager = get_patch_manager();
    if (!manager)
        return;
    const std::wstring name = manager->getProgramNameIndexed(-1);
    int n = 1;
    // Numbering starts at 1 wherever the range starts: programs 5 to 7 get "(Copy 1)" to "(Copy
    // 3)".
    for (int program = first; program <= last; ++program, ++n)
        manager->setProgramNameIndexed(name.empty() ? std::wstring() : L"(Copy " + std::to_wstring(n) + L") " + name,
                                       program);
    manager->CopyPatch(first, last);
}

int CContainer::VstUniqueID(bool fromProcessorId)
{
    CMorvalentDocBase* doc = Document();
    if (!doc)
        return 0;
    if (!fromProcessorId)
    {
        // The four added spaces keep indexes 0 to 3 valid for a short id: "AB" packs as
        // 0x41422020, first character highest.
        std::wstring code = doc->vst_4char_id + L"    ";
        uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id = id << 8 | (static_cast<uint32_t>(code[static_cast<std::size_t>(i)]) & 0xff);
        return static_cast<int>(id);
    }

    const std::string& text = doc->vst_processor_id;
    if (!isClassIdText(text))
        return 0;
    uint8_t bytes[16];
    const uint32_t part1 = hexAt(text, 1, 8);
    const uint32_t part2 = hexAt(text, 10, 4);
    const uint32_t part3 = hexAt(text, 15, 4);
    // The first three groups are stored lowest byte first, while the last eight bytes keep the
    // order of the text.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(part1 >> (8 * i));
    bytes[4] = static_cast<uint8_t>(part2);
    bytes[5] = static_cast<uint8_t>(part2 >> 8);
    bytes[6] = static_cast<uint8_t>(part3);
    bytes[7] = static_cast<uint8_t>(part3 >> 8);
    // Text offsets of the last eight bytes, stepping over the dash at 24.
    const std::size_t pairs[] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = static_cast<uint8_t>(hexAt(text, pairs[i], 2));
    uint32_t id = 0;
    for (int j = 0; j < 4; ++j)
    {
        // Folds four bytes, one from each row of four, into one id byte; the cast keeps the sum
        // modulo 256.
        const uint8_t b = static_cast<uint8_t>(bytes[j] + bytes[4 + j] + bytes[8 + j] + bytes[12 + j] + 0x41);
        id |= static_cast<uint32_t>(b) << (8 * j);
    }
    return static_cast<int>(id);
}
