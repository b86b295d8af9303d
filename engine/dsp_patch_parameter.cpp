/*
 * Maps a class id to its pairing of value type and metadata kind and hands the caller sole
 * ownership of the new parameter, which has no slots until Initialize or createPatchMemory runs.
 */
#include "engine/dsp_patch_parameter.h"

std::unique_ptr<dsp_patch_parameter_base> dsp_patch_parameter_base::create(int32_t classId)
{
    switch (classId)
    {
    // The ids must agree with storedDatatypeOf in the base, or isParameterClass accepts an id that
    // yields null here.
    case 19: return std::make_unique<dsp_patch_parameter<std::string, MetaData_filename8>>(classId);
    case 20: return std::make_unique<dsp_patch_parameter<std::wstring, MetaData_filename>>(classId);
    case 21: return std::make_unique<dsp_patch_parameter<int32_t, MetaData_enum>>(classId);
    case 22: return std::make_unique<dsp_patch_parameter<float, MetaData_ranged<float>>>(classId);
    case 23: return std::make_unique<dsp_patch_parameter<bool, MetaData_none>>(classId);
    case 24: return std::make_unique<dsp_patch_parameter<int32_t, MetaData_int>>(classId);
    case 28: return std::make_unique<dsp_patch_parameter<MpBlob, MetaData_none>>(classId);
    case 30: return std::make_unique<dsp_patch_parameter<std::wstring, MetaData_none>>(classId);
    default: return nullptr;
    }
}
