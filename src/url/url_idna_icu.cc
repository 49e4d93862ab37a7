// url_idna_icu.cc: UTS #46 host name conversion through ICU.

#include "url/url_idna_icu.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include "tlog/log.h"

namespace url {
namespace {

static_assert(UIDNA_CHECK_BIDI == 4, "options value of the converter");

const UIDNA* Converter() {
  // Function-local static: opened once, safe for concurrent first use.
  static const UIDNA* const converter = [] {
    UErrorCode error = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI, &error);
    if (U_FAILURE(error)) {
      LOG(FATAL) << "failed to open UTS46 data with error: "
                 << static_cast<int>(error);
    }
    return idna;
  }();
  return converter;
}

}  // namespace

bool HostToAscii(const char16_t* text, int count,
                 CanonOutputT<char16_t>* output) {
  const UIDNA* idna = Converter();
  while (true) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII(idna, text, count, output->data(),
                                             output->capacity(), &info, &error);
    if (info.errors != 0) return false;
    if (U_SUCCESS(error)) {
      output->set_length(length);
      return true;
    }
    if (error != U_BUFFER_OVERFLOW_ERROR ||
        length > CanonOutputT<char16_t>::kMaxCapacity) {
      return false;
    }
    output->SetCapacity(length);
    // A buffer that could not grow would loop for ever.
    if (output->capacity() < length) return false;
  }
}

}  // namespace url
