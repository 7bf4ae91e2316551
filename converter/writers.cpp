// The writers' edge: an encoder's bytes saved as a file, its error told as ARTSPLIT tells errors.
#include "writers.h"

#include <cerrno>

#include "console.h"
#include "safe_save.h"

std::int16_t save_encoded(const char* name, ClipError error, const ByteSink& file)
{
    if (error != ClipError::none) {
        report_error(name, EINVAL);
        return -1;
    }
    return save_file(name, file.bytes());
}
