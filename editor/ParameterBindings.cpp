/*
 * Carries values both ways between raw parameter bytes and the states behind the editors. Outward,
 * an observer receives a field's bytes in onParameterChanged, turns them into text, an int or a
 * bool, and sets the state it owns. Inward, the setter made by bindParameterToTextBox parses the
 * edited text by datatype and writes raw bytes to the parameter. Several setters then ask for a
 * GUI update, so the box ends up showing the stored value in its normal form. The binding map owns
 * the observers, and a binding must be in it before the first update is requested.
 */
#include "editor/ParameterBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/c_locale.h"
#include "parameters/PatchParameter_base.h"

namespace
{

// Null or too short data gives T's zero value, and bytes beyond sizeof(T) are ignored. The copy
// through memcpy means the source needs no particular alignment.
template <typename T> T readValue(const void* data, int size)
{
    T value{};
    if (data && size >= static_cast<int>(sizeof(T)))
        std::memcpy(&value, data, sizeof(T));
    return value;
}

// Spelled out rather than taken from isspace, whose answer depends on the current C locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space and a sign, then digits up to the first other character;
// 0 when nothing parses. Out-of-range values stop at the type's limits.
template <typename T> T parseInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    // A sign with no digit after it leaves the loop below without a pass, so "-" parses as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulate towards the sign so the most negative value fits.
    T value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const T digit = text[i] - '0';
        if (negative)
        {
            // The limit is tested before multiplying because signed overflow is undefined. For
            // int32_t and digit 8 the bound is (-2147483648 + 8) / 10 = -214748364, so that value
            // may still take the 8 and lands exactly on the minimum. Digit 9 moves the bound to
            // -214748363, and the same value saturates.
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::numeric_limits<T>::min();
            value = value * 10 - digit;
        }
        else
        {
            // The mirror test: from 214748364 a 7 reaches the int32_t maximum 2147483647, while an
            // 8 lowers the bound to 214748363 and saturates.
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::numeric_limits<T>::max();
            value = value * 10 + digit;
        }
    }
    return value;
}

// Reads the longest numeric prefix, so "1.5 dB" gives 1.5 and text without a number gives 0. The
// explicit locale keeps the decimal separator independent of the process locale.
double parseDouble(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, morvalent::cLocale());
}

void refresh(PatchParameter_base* parameter, int32_t field)
{
    parameter->UpdateGui(field, 0);
}

void write(PatchParameter_base* parameter, int32_t field, const void* data, std::size_t size)
{
    parameter->SetValueRaw(field, data, static_cast<int32_t>(size), 0, -1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// False on a character that is neither a digit of a pair nor a space before one.
bool parseBlob(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::size_t i = 0;
    while (true)
    {
        while (i < text.size() && text[i] == ' ')
            ++i;
        // Also the normal end of the text: fewer than two characters are left, so no pair can
        // follow. Empty text therefore succeeds with no bytes.
        if (i + 1 >= text.size())
            return true;  // a lone character at the end is ignored
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        // The space in "A B" fails here as a low digit, so each byte needs both digits: "0A 0B" or
        // "0A0B". Pairs read before the failure stay in bytes, so a caller must discard them on
        // false.
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
        i += 2;
    }
}

// Edits that display as the stored value change nothing; the box is only rewritten.
template <typename T> void setReal(PatchParameter_base* parameter, int32_t field, const std::string& text)
{
    const auto& raw = parameter->GetValueRaw(field);
    const double current = readValue<T>(raw.data(), static_cast<int>(raw.size()));
    // Narrowed to T before the comparison, so the typed number has the same rounding as a stored
    // value of that type.
    const T typed = static_cast<T>(parseDouble(text));
    // Compares at display precision. A stored value may hold more digits than the box shows, and
    // confirming the shown text unchanged must not replace it with the shorter number.
    if (parseDouble(NiceDoubleToString(current)) == parseDouble(NiceDoubleToString(typed)))
    {
        refresh(parameter, field);
        return;
    }
    write(parameter, field, &typed, sizeof(typed));
}

} // namespace

int64_t handleField(int32_t parameterHandle, int32_t field)
{
    // Multiplying avoids left-shifting a negative handle. The unsigned cast keeps a negative field
    // from borrowing from the high half: handle 1 with field -1 gives 4294967296 + 4294967295 =
    // 8589934591.
    return static_cast<int64_t>(parameterHandle) * (int64_t{1} << 32) + static_cast<uint32_t>(field);
}

int64_t handleField(const PatchParameter_base* parameter, int32_t field)
{
    return handleField(parameter->handle, field);
}

bool rawValueToText(int32_t datatype, const void* data, int size, std::string& text)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data or a size that is not positive counts as empty, which gives empty text for strings
    // and blobs.
    const std::size_t count = data && size > 0 ? static_cast<std::size_t>(size) : 0;
    switch (datatype)
    {
    case DT_TEXT:
    {
        // Bytes that do not fill a whole wchar_t at the end are dropped.
        std::wstring wide(count / sizeof(wchar_t), L'\0');
        if (!wide.empty())
            std::memcpy(wide.data(), bytes, wide.size() * sizeof(wchar_t));
        text = WStringToUtf8(wide);
        return true;
    }
    case DT_STRING_UTF8:
        text.assign(reinterpret_cast<const char*>(bytes), count);
        return true;
    case DT_DOUBLE:
        text = NiceDoubleToString(readValue<double>(data, size));
        return true;
    case DT_FLOAT:
        text = NiceDoubleToString(readValue<float>(data, size));
        return true;
    case DT_INT:
        text = std::to_string(readValue<int32_t>(data, size));
        return true;
    case DT_INT64:
        text = std::to_string(readValue<int64_t>(data, size));
        return true;
    case DT_BLOB:
    case DT_OBJECT:
        // 256 bytes are still written out, 257 are not. The placeholder is no valid hex text, so
        // parseBlob rejects it and confirming it in a text box leaves the stored blob as it was.
        if (count > 256)
        {
            text = "<large blob>";
            return true;
        }
        text.clear();
        for (std::size_t i = 0; i < count; ++i)
        {
            // The separator goes before each byte but the first, so bytes 10 and 255 become "0A
            // FF", a form parseBlob reads back.
            if (i > 0)
                text += ' ';
            static const char digits[] = "0123456789ABCDEF";
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        return true;
    default:
        return false;
    }
}

void ParamToText::onParameterChanged(int, const void* data, int size)
{
    std::string text;
    if (rawValueToText(datatype, data, size, text))
        state.set(std::move(text));
}

template <> void ParamToState<int>::onParameterChanged(int, const void* data, int size)
{
    state.set(readValue<int32_t>(data, size));
}

// Reads one byte as a number and tests it against zero, since copying a byte other than 0 or 1
// into a bool would be undefined.
template <> void ParamToState<bool>::onParameterChanged(int, const void* data, int size)
{
    state.set(readValue<unsigned char>(data, size) != 0);
}

void MidiAutomationToString::onParameterChanged(int, const void* data, int size)
{
    state.set(AutomationToDisplayString(readValue<int32_t>(data, size)));
}

std::string AutomationToDisplayString(int32_t code)
{
    if (code == -2)
        return "Learn...";
    if (code < 0)
        return "<none>";
    // The kind is the top byte and the number the low 16 bits; bits 16 to 23 are ignored.
    // 0x02000007 splits into kind 2 and number 7 and gives "CC 7". The masks below keep 7 bits, or
    // 14 for RPN and NRPN.
    const int kind = static_cast<int>(static_cast<uint32_t>(code) >> 24);
    const int number = code & 0xFFFF;
    auto numbered = [](const char* name, int n) { return std::string(name) + ' ' + std::to_string(n); };
    switch (kind)
    {
    case 2: return numbered("CC", number & 127);
    case 3: return numbered("RPN", number & 16383);
    case 4: return numbered("NRPN", number & 16383);
    case 5: return "SYSEX";
    case 6: return "Bender";
    case 7: return "Channel Pressure";
    case 18: return "GlideStartPitch";
    case 19: return numbered("Poly Pitch", number & 127);
    case 20: return numbered("Poly Gate", number & 127);
    case 21: return numbered("Poly Velocity Key On", number & 127);
    case 22: return numbered("Poly Velocity Key Off", number & 127);
    case 23: return numbered("Poly Aftertouch", number & 127);
    case 24: return numbered("Poly Trigger", number & 127);
    case 27: return "Voice ID";
    default: return "<unknown>";
    }
}

std::function<void(const std::string&)> bindParameterToTextBox(PatchParameter_base* parameter, int32_t field,
                                                               vorn_forms::StateRef<std::string>& text,
                                                               ParameterBindingMap& bindings)
{
    // A negative datatype is treated as 0. The result is fixed in the observer and in the choice
    // of setter, so a field whose datatype changes has to be bound again.
    const int32_t datatype = std::max(parameter->GetDatatype(field), 0);
    auto observer = std::make_unique<ParamToText>(parameter, field, datatype);
    text.setSource(&observer->state);
    // Moving the unique_ptr leaves the observer at its address, so the source set above stays
    // valid. An observer already under this key is destroyed here together with its state.
    bindings[handleField(parameter, field)] = std::move(observer);
    parameter->UpdateGui(field, 0);

    switch (datatype)
    {
    case DT_INT:
        // The setters capture the parameter as a plain pointer, so they must not be called after
        // it is gone. The refresh replaces what was typed by what was stored: "12abc" becomes
        // "12".
        return [parameter, field](const std::string& edited) {
            const int32_t value = parseInteger<int32_t>(edited);
            write(parameter, field, &value, sizeof(value));
            refresh(parameter, field);
        };
    case DT_INT64:
        return [parameter, field](const std::string& edited) {
            const int64_t value = parseInteger<int64_t>(edited);
            write(parameter, field, &value, sizeof(value));
            refresh(parameter, field);
        };
    case DT_DOUBLE:
        return [parameter, field](const std::string& edited) { setReal<double>(parameter, field, edited); };
    case DT_FLOAT:
        return [parameter, field](const std::string& edited) { setReal<float>(parameter, field, edited); };
    case DT_TEXT:
        return [parameter, field](const std::string& edited) {
            const std::wstring wide = Utf8ToWstring(edited);
            // The size is in bytes and covers the characters without a terminator.
            write(parameter, field, wide.data(), wide.size() * sizeof(wchar_t));
        };
    case DT_STRING_UTF8:
        return [parameter, field](const std::string& edited) { write(parameter, field, edited.data(), edited.size()); };
    case DT_BLOB:
    case DT_OBJECT:
        return [parameter, field](const std::string& edited) {
            std::vector<unsigned char> bytes;
            // Text that does not parse writes nothing, and the refresh below puts the stored bytes
            // back in the box.
            if (parseBlob(edited, bytes))
                write(parameter, field, bytes.data(), bytes.size());
            refresh(parameter, field);
        };
    default:
        // The observer is bound all the same, so such a field can be displayed although it gets no
        // setter.
        return {};
    }
}
