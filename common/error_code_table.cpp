// The error code table as data. Only the tests and the medium checker walk
// it; the shipped programs leave this file out.
#include "error_codes.h"

#define KORVELL_ERROR_ROW(name, code, routine, meaning) {code, #name, routine, meaning},
const ErrorCodeInfo kErrorCodeTable[] = {KORVELL_ERROR_CODES(KORVELL_ERROR_ROW)};
#undef KORVELL_ERROR_ROW

const size_t kErrorCodeCount = sizeof(kErrorCodeTable) / sizeof(kErrorCodeTable[0]);
