#pragma once

// Modules whose outputs hold set values (the default setter, the fixed-value
// sources) give each voice clone the same values: audio outputs as constant
// pins of the same value, every other output a buffer of its own with a copy.

class ug_base;

/// Copies the held value of each output of `prototype` to the pin of `clone` at the same index. // [thread that builds the graph]
void CopyHeldValues(ug_base& prototype, ug_base& clone);
