#pragma once

// The platform layer is one shared library per process, so that the main program and every
// plugin see the same devices; it is the only library of the suite whose symbols are public.
#define QM58X_PLATFORM_EXPORT __attribute__((visibility("default")))
