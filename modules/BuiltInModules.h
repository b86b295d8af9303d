#pragma once

// The module kinds of this folder register themselves from static initialisers
// in their source files. A static library drops an object file nothing refers
// to, and its initialiser with it; this one function refers to the link anchor
// of every module file here, so a program or test that calls it has them all.

/// Refers to the link anchor of every built-in module file of the modules library. // [any thread]
void linkBuiltInModules();
