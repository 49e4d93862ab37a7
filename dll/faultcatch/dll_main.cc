// The entry point of Faultcatch.dll, exported by name. It does nothing: the
// handler program may only be started outside the loader lock.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) { return TRUE; }
