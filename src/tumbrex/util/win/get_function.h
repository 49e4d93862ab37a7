// tumbrex/util/win/get_function.h
//
// Looking up functions of system libraries at run time, for functions that
// not every supported Windows version exports. Keep the result in a
// function-local static so each name is looked up once:
//
//   static const auto initialize = reinterpret_cast<decltype(
//       &::InitializeProcThreadAttributeList)>(
//       GetFunction(L"kernel32.dll", "::InitializeProcThreadAttributeList"));

#ifndef TUMBREX_UTIL_WIN_GET_FUNCTION_H_
#define TUMBREX_UTIL_WIN_GET_FUNCTION_H_

namespace tumbrex {

// Loads `library` (the module stays loaded) and returns the address of its
// export `name`, or null when the library cannot be loaded or lacks the
// export. A leading "::" (one that is not followed by the end or another ":")
// is skipped, so callers may write the name as in C++. Logs nothing.
void* GetFunction(const wchar_t* library, const char* name);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_GET_FUNCTION_H_
