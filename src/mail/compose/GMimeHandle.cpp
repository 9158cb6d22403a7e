/*
 * Runs GMime's global initialisation once per process, whichever thread asks first.
 */
#include "GMimeHandle.h"

#include <mutex>

namespace Mail {

void ensureGMimeInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace Mail
