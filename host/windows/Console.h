#pragma once

// The process's console: the parent's when it has one; its own only under a
// debugger (a GUI program has none otherwise).

// Attaches to the parent process's console; when there is none and a
// debugger is attached, opens a console of its own. Otherwise does nothing.
void attachOrCreateConsole();

// Allocates a console and points the standard output and error streams at
// it, then lets the engine's output streams follow.
void createAndAttachConsole();
