#include "parameters/PatchParameter_base.h"

#include <cstring>

#include "parameters/CPatchManager.h"

PatchParameter_base::PatchParameter_base(const void* owner, int32_t id, int32_t hostControl)
    : owner_(owner), id_(id), hostControl_(hostControl)
{
}

int32_t PatchParameter_base::effectivePatch(int32_t program) const
{
    if (ignorePatchChange)
        return 0;
    if (program >= 0)
        return program;
    return patchManager_ ? patchManager_->GetProgram() : 0;
}

void PatchParameter_base::SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice, int32_t program)
{
    const char* bytes = static_cast<const char*>(data);
    // Only the value has a slot per voice and program.
    const auto key = field == 0 ? std::make_tuple(field, voice, effectivePatch(program)) : std::make_tuple(field, 0, 0);
    fields_[key].assign(bytes, bytes + (size > 0 ? size : 0));
}

const std::vector<char>& PatchParameter_base::GetValueRaw(int32_t field, int32_t voice, int32_t program) const
{
    static const std::vector<char> none;
    const auto key = field == 0 ? std::make_tuple(field, voice, effectivePatch(program)) : std::make_tuple(field, 0, 0);
    auto it = fields_.find(key);
    return it == fields_.end() ? none : it->second;
}

void PatchParameter_base::CopyPatch(int32_t, int32_t first, int32_t last)
{
    if (ignorePatchChange)
        return;
    const std::vector<char> value = GetValueRaw(0, 0, -1);
    for (int32_t p = first; p <= last; ++p)
        SetValueRaw(0, value.data(), static_cast<int32_t>(value.size()), 0, p);
}

bool PatchParameter_base::doesExportToPlugin() const
{
    if (isPolyphonic && valueDatatype() == 10 && id_ == 0)
        return !isPrivate;
    if (!stateful || !instansiateDsp() || isPolyphonic || hostControl_ == 14 || hostControl_ == 23 ||
        hostControl_ == 24)
        return false;
    return !isPrivate;
}

int32_t PatchParameter_base::GetValueInt(int32_t field, int32_t voice, int32_t program) const
{
    const std::vector<char>& raw = GetValueRaw(field, voice, program);
    int32_t value = 0;
    if (raw.size() >= sizeof(value))
        std::memcpy(&value, raw.data(), sizeof(value));
    return value;
}
