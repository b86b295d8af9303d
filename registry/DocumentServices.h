#pragma once

// What the registry needs of the document layer, which sits above it: the
// document-wide values that the module cache and the description import read and
// write, and the maker of document objects for a description. The registry owns
// the values; CMorvalentDocBase derives from MorvalentDocStatics and CDocOb from
// DocObStatics, so that document code names them CMorvalentDocBase::serializingMode
// or CDocOb::m_loading_version. The document layer installs the object maker at
// start-up; until then (and in tests without one) CreateDocObject makes nothing.
//
// GUI thread only.

#include <string>
#include <vector>

class CDocOb;
class Module_Info;

/// Values of MorvalentDocStatics::serializingMode that the registry acts on.
namespace SerializingMode
{
inline constexpr int Normal = 0;
inline constexpr int ModuleCache = 2;   ///< module cache written or read: every description with code, "file" included
inline constexpr int NoDescriptions = 4; ///< no module descriptions may be written
} // namespace SerializingMode

/// The file-format version that means "no load under way".
inline constexpr int kNotLoadingVersion = 130041;

/// Document-wide values of the description export and import.
struct MorvalentDocStatics
{
    /// What the description export writes (SerializingMode); the document sets other values around its saves.
    static inline int serializingMode = SerializingMode::Normal;
    /// Module ids whose code is missing, from the loads since the document last emptied it.
    static inline std::vector<std::wstring> cantLoadList;
    /// Display names of module kinds whose stored description differs from the registered one (last import only).
    static inline std::vector<std::wstring> upgradeLoadList;

    /// Appends the id to cantLoadList unless it is there.
    static void CantLoad(const std::wstring& id);
    /// Appends the name to upgradeLoadList unless it is there.
    static void Upgrade(const std::wstring& name);
};

/// Document-object values read by the readers of document objects.
struct DocObStatics
{
    /// File-format version of the XML being loaded; kNotLoadingVersion when none.
    static inline int m_loading_version = kNotLoadingVersion;
};

/// Which document object a description asks for.
enum class DocObjectKind
{
    XmlModule, ///< CUG2: a kind described by XML or held in a plug-in file
    Container, ///< CContainer::Make
    ListEntry, ///< Ctl_Combo
    Keyboard,  ///< Ctl_Keyboard2
    Slider,    ///< Ctl_Slider
    TextEntry, ///< Ctl_Text
    Module,    ///< CUG
};

/// Makes a new document object of that kind for the description; the caller owns it.
using DocObjectMaker = CDocOb* (*)(DocObjectKind kind, Module_Info* description);

/// Installs the document layer's maker (process-wide; null removes it).
void setDocObjectMaker(DocObjectMaker maker);
/// The installed maker, or null.
DocObjectMaker docObjectMaker();
