// A libzip source over an open file that serves libzip's many small reads from memory.
#pragma once

#include <zip.h>

namespace pelu::pack {

// Owns `fd` from the call on: it is closed when the source is freed, or at once when
// no source can be made (then `error` says why).
zip_source_t* file_source_create(int fd, zip_error_t* error);

}  // namespace pelu::pack
