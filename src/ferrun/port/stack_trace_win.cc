/*
 * Walks the x64 stack and resolves names through DbgHelp. Capture sets up the process-wide symbol
 * handler on first use and stores bare addresses; Symbolize later fills the parallel vectors by
 * index.
 */
#include <windows.h>
// dbghelp.h needs the definitions of windows.h first.
#include <dbghelp.h>

#include <cstdlib>
#include <mutex>

#include "ferrun/port/stack_trace.h"

namespace ferrun {
namespace port {
namespace {

void CleanUpSymbols() { SymCleanup(GetCurrentProcess()); }

// The symbol handler belongs to the whole process, so it is set up once however many traces are
// captured, and released at exit.
void InitializeSymbolsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(&CleanUpSymbols);
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
  });
}

}  // namespace

void StackTrace::Capture() {
  // Comes before the walk because the two Sym callbacks given to StackWalk64 rely on the symbol
  // handler.
  InitializeSymbolsOnce();
  addresses_.clear();
  symbolized_ = false;

  CONTEXT context = {};
  RtlCaptureContext(&context);
  STACKFRAME64 frame = {};
  // The walk starts from this thread's current instruction, frame and stack pointers; StackWalk64
  // then updates `frame` and `context` for each caller.
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;

  HANDLE process = GetCurrentProcess();
  HANDLE thread = GetCurrentThread();
  while (static_cast<int>(addresses_.size()) < kMaxFrames &&
         StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
    addresses_.push_back(frame.AddrPC.Offset);
  }
}

void StackTrace::Symbolize() {
  const size_t n = addresses_.size();
  names_.assign(n, std::string());
  displacements_.assign(n, 0);
  modules_.assign(n, std::string());

  // SYMBOL_INFO ends in a variable-length name, so it lies in a larger buffer with room for the
  // structure and the 2000 characters allowed below.
  alignas(SYMBOL_INFO) char buffer[4088] = {};
  SYMBOL_INFO* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  HANDLE process = GetCurrentProcess();
  for (size_t i = 0; i < n; ++i) {
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 2000;
    DWORD64 displacement = 0;
    // A failed lookup leaves the frame without a name.
    if (SymFromAddr(process, addresses_[i], &displacement, symbol)) {
      names_[i].assign(symbol->Name, symbol->NameLen);
      displacements_[i] = displacement;
    }
  }
}

}  // namespace port
}  // namespace ferrun
