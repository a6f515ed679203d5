// The one export macro and the host's calling convention.
//
// ATS_CALL is the host's convention: stdcall on 32-bit Windows (the routine removes its own arguments), the
// platform's only convention elsewhere. ATS_EXPORT marks an entry point as visible outside the library. On ELF
// everything else is built hidden; on Windows the deliverable's .def file alone decides the export table, so the
// macro adds nothing there and no decorated duplicate name can slip in.
//
// ATS_SYMBOL(name) fixes the object-file symbol of a routine to its plain name (with the platform's own label
// prefix, an underscore on 32-bit Windows). Without it the 32-bit Windows toolchain names a stdcall routine
// _name@N, N being the bytes of its declared parameters, and the linker could only reach it from the plain name in
// the .def file by a fuzzy "stdcall fix-up". N is not even the number of bytes the routine removes when it returns
// a record: Elapse would be _Elapse@48 while it removes 52, the hidden result address included. With exact
// symbols the .def names resolve directly and the link forbids the fix-up (see cmake/plugins.cmake).
// Use: a declaration `ATS_EXPORT void ATS_CALL Load() ATS_SYMBOL(Load);` before the definition.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define ATS_CALL __stdcall
#else
#define ATS_CALL
#endif

#if defined(_WIN32)
#define ATS_EXPORT
#else
#define ATS_EXPORT __attribute__((visibility("default")))
#endif

#define ATS_STRINGIFY_(x) #x
#define ATS_STRINGIFY(x) ATS_STRINGIFY_(x)
#define ATS_SYMBOL(name) __asm__(ATS_STRINGIFY(__USER_LABEL_PREFIX__) #name)

// ATS_ENTRY_POINT(result, name, (parameters)) { body }: an exported entry point in the host's convention under its
// exact symbol: the declaration that fixes the symbol, then the head of the definition.
#define ATS_ENTRY_POINT(result, name, parameters)                    \
    ATS_EXPORT result ATS_CALL name parameters ATS_SYMBOL(name);     \
    ATS_EXPORT result ATS_CALL name parameters
