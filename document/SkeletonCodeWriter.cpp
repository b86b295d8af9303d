/*
 * Holds one process-wide function pointer, null until set, which the setter replaces and the
 * getter returns.
 */
#include "document/SkeletonCodeWriter.h"

namespace
{
SkeletonCodeWriter& installedWriter()
{
    static SkeletonCodeWriter writer = nullptr;
    return writer;
}
} // namespace

void setSkeletonCodeWriter(SkeletonCodeWriter writer)
{
    installedWriter() = writer;
}

SkeletonCodeWriter skeletonCodeWriter()
{
    return installedWriter();
}
