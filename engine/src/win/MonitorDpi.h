#pragma once

namespace pelodex_engine::win {

// The effective DPI of a monitor (an HMONITOR; null: the primary monitor), 96
// meaning 100 %. Needs no engine and no toolkit, so a host can ask before any
// engine exists. Uses the shell's per-monitor query where the system has it
// and the screen's logical pixels per inch otherwise.
unsigned int monitorDpi(void* monitor);

} // namespace pelodex_engine::win
