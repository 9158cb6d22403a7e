/*
 * Runs g_mime_init once per process, even when several threads reach ensureGMimeInitialized
 * together, through std::call_once.
 */
#include "mail/mime/GMimeObjectPtr.h"

#include <mutex>

namespace Mail {

void ensureGMimeInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace Mail
