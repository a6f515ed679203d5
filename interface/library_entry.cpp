// The entry routine of every plug-in DLL on Windows.
//
// The loader calls it on process and thread attach and detach; it reports success and does nothing else. The DLL
// is linked without the C run-time's start-up code (see cmake/plugins.cmake), so nothing else runs at load or
// unload either: no static constructors or destructors (the state record is constant-initialised), no TLS
// callbacks, no atexit list, no run-time relocation. The plug-ins use no part of the run-time library that would
// need that start-up: no heap, no I/O, no threads, no exceptions.
#include "interface/export.hpp"

extern "C" int __stdcall pluginLibraryEntry(void* module, unsigned long reason, void* reserved)
    ATS_SYMBOL(pluginLibraryEntry);
extern "C" int __stdcall pluginLibraryEntry(void*, unsigned long, void*) { return 1; }
