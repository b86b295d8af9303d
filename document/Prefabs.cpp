// Inserting prefab and project files into a container.

#include "document/CContainer.h"

void CContainer::LoadPrefab(int, const std::wstring&, PointL) {}
