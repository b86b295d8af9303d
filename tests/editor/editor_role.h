#pragma once
// Runs one test as the editor or as an exported plug-in.

#include "foundation/BundleInfo.h"

namespace editor_role {

/// Sets the program's editor flag and puts the old value back when it goes.
class EditorRole {
public:
    explicit EditorRole(bool editor) : saved_(BundleInfo::instance().isEditor) { BundleInfo::instance().isEditor = editor; }
    ~EditorRole() { BundleInfo::instance().isEditor = saved_; }
    EditorRole(const EditorRole&) = delete;
    EditorRole& operator=(const EditorRole&) = delete;

private:
    bool saved_;
};

}  // namespace editor_role
