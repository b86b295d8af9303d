#pragma once
// Keeps the editor's own module kinds in the linked program: their files
// register them from static initialisers, which a static library drops unless
// something refers to the file. Start-up calls linkEditorModules().

/// Refers to every editor file that registers a module kind. // [GUI thread, at start-up]
void linkEditorModules();
