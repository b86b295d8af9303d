/*
 * Picks the typed parameter for a module description's datatype and hands ownership to the caller;
 * the constructor chosen here reads the default and the metadata from the same description.
 */
#include "parameters/PatchParameter.h"

std::unique_ptr<PatchParameter_base> makeModuleParameter(const void* module, const parameter_description& description)
{
    switch (description.datatype)
    {
    case DT_ENUM:
        return std::make_unique<PatchParameter<int32_t, MetaData_enum>>(module, description);
    case DT_TEXT:
        return std::make_unique<PatchParameter<std::wstring, MetaData_filename>>(module, description);
    case DT_BOOL:
        return std::make_unique<PatchParameter<bool, MetaData_none>>(module, description);
    case DT_FLOAT:
        return std::make_unique<PatchParameter<float, MetaData_ranged<float>>>(module, description);
    case DT_INT:
        return std::make_unique<PatchParameter<int32_t, MetaData_int>>(module, description);
    // Blobs and objects share one kind, so the resulting parameter reports DT_BLOB for both and no
    // longer shows which was declared.
    case DT_BLOB:
    case DT_OBJECT:
        return std::make_unique<PatchParameter<MpBlob, MetaData_none>>(module, description);
    case DT_STRING_UTF8:
        return std::make_unique<PatchParameter<std::string, MetaData_filename8>>(module, description);
    default:
        return nullptr;
    }
}
