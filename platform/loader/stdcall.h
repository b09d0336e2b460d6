#pragma once
// The host's libraries and the module's exports use the stdcall convention on
// 32-bit Windows; everywhere else the platform's C convention.
#if defined(_WIN32) && !defined(_WIN64)
#define OA_STDCALL __stdcall
#else
#define OA_STDCALL
#endif
