#pragma once

// The module test program replaces the global allocation functions (in
// wav_cursor_allocation_tests.cpp) to count calls, so that tests can show that an
// audio path allocates nothing.

/// Calls of operator new in this process so far.
long allocationsSoFar();
