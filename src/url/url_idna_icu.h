// url_idna_icu.h: conversion of international host names to ASCII.
//
// Uses ICU's UTS #46 processing with the bidi check and transitional
// mapping (no STD3 rules, no CONTEXTJ check). The converter is opened once
// per process, on first use, and never closed.

#ifndef URL_URL_IDNA_ICU_H_
#define URL_URL_IDNA_ICU_H_

#include "url/canon_output.h"

namespace url {

// Converts `count` UTF-16 units to their ASCII form, replacing the contents
// of `output`. Returns false when ICU reports any error for the name. Ends
// the process when the UTS #46 data cannot be opened.
bool HostToAscii(const char16_t* text, int count,
                 CanonOutputT<char16_t>* output);

}  // namespace url

#endif  // URL_URL_IDNA_ICU_H_
