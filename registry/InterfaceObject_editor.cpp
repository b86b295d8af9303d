#include "registry/InterfaceObject_editor.h"

InterfaceObject_editor* new_InterfaceObjectB(int32_t pinId, const pin_description& record)
{
    return new InterfaceObject_editor(pinId, record);
}

InterfaceObject_editor* new_InterfaceObjectC(int32_t pinId, const pin_description2& record)
{
    return new InterfaceObject_editor(pinId, record);
}
