#pragma once

// The engine's own module kinds register themselves from static initialisers in
// their source files. A static library drops an object file nothing refers to,
// and its initialiser with it; the audio master refers to each file's link
// anchor through this one function, so every program or test that builds a
// graph has them.

/// Refers to the link anchor of every built-in engine module file. // [any thread]
void linkEngineModules();
