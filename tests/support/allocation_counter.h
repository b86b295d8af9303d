#pragma once

// A test program that links test_allocation_counter replaces the global
// allocation functions with counting ones, so that tests can show that an
// audio path allocates nothing.

/// Calls of operator new in this process so far.
long allocationsSoFar();
