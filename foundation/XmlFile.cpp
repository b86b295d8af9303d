/*
 * Loads XML in two stages, reading then parsing, and folds errors of both into the parser's error
 * type.
 */
#include "foundation/XmlFile.h"

#include <cerrno>
#include <cstring>

#include "foundation/conversion_files.h"

tinyxml2::XMLError loadXmlFile(tinyxml2::XMLDocument& document, const std::string& path, std::string* failure)
{
    // Cleared first, so a failed read leaves an empty document instead of the previous content.
    document.Clear();
    std::string text;
    if (const int error = readFileText(path, text); error != 0)
    {
        if (failure)
            *failure = std::strerror(error);
        // A missing directory on the path counts as a missing file.
        if (error == ENOENT || error == ENOTDIR)
            return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
        return error == EACCES || error == EISDIR || error == EINVAL ? tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED
                                                                      : tinyxml2::XML_ERROR_FILE_READ_ERROR;
    }
    const tinyxml2::XMLError parsed = document.Parse(text.data(), text.size());
    // On success the caller's failure text is left untouched.
    if (parsed != tinyxml2::XML_SUCCESS && failure)
        *failure = document.ErrorStr() ? document.ErrorStr() : tinyxml2::XMLDocument::ErrorIDToName(parsed);
    return parsed;
}
