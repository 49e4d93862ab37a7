// The ICU data package built into tallyhost.dll: only the UTS #46
// normalization data that host-name conversion needs. ICU finds it under its
// default entry point name; the export hands the same package to callers.

#include "tallyhost.h"

// Defined by the data library (tools/icu_uts46_data.sh).
extern "C" const unsigned char icudt72_dat[];

extern "C" const void* uprv_getICUData_uts46(void) { return icudt72_dat; }
