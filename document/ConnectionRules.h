#pragma once

// Whether two pins may be joined by a wire, and the joining itself.

#include <string>

class CLine2;
class IPlug;

/// True when a wire from `a` (where the user began) to `b` may be made; otherwise false with the reason set.
bool canConnectplugs(IPlug* a, IPlug* b, std::wstring& reason);
/// Makes the wire in `a`'s container under that handle (negative: a fresh one); performs no test.
CLine2* ConnectPlugs(IPlug* a, IPlug* b, int handle);
/// Why a wire read from a file may not run from `from` to `to`, or null when it may: two pins, the first an output
/// and the second an input. A container IO pin not tied across the boundary has no direction of its own yet.
const wchar_t* storedWireFault(IPlug* from, IPlug* to);
/// Moves every wire of `from` to `to`, without notification.
void MoveLinesFrom(IPlug* from, IPlug* to);
