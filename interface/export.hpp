// The one export macro and the host's calling convention.
//
// ATS_CALL is the host's convention: stdcall on 32-bit Windows (the routine removes its own arguments), the
// platform's only convention elsewhere. ATS_EXPORT marks an entry point as visible outside the library. On ELF
// everything else is built hidden; on Windows the deliverable's .def file alone decides the export table, so the
// macro adds nothing there and no decorated duplicate name can slip in.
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
