#include "parameters/PatchParameter_base.h"

#include <cstring>

PatchParameter_base::PatchParameter_base(const void* owner, int32_t id, int32_t hostControl)
    : owner_(owner), id_(id), hostControl_(hostControl)
{
}

void PatchParameter_base::SetValueRaw(int32_t field, const void* data, int32_t size, int32_t, int32_t)
{
    const char* bytes = static_cast<const char*>(data);
    fields_[field].assign(bytes, bytes + (size > 0 ? size : 0));
}

const std::vector<char>& PatchParameter_base::GetValueRaw(int32_t field, int32_t, int32_t) const
{
    static const std::vector<char> none;
    auto it = fields_.find(field);
    return it == fields_.end() ? none : it->second;
}

int32_t PatchParameter_base::GetValueInt(int32_t field, int32_t voice, int32_t program) const
{
    const std::vector<char>& raw = GetValueRaw(field, voice, program);
    int32_t value = 0;
    if (raw.size() >= sizeof(value))
        std::memcpy(&value, raw.data(), sizeof(value));
    return value;
}
