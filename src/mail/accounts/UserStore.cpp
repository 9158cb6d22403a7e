/*
 * Opens the program's key under the store's root, creating each missing level.
 */
#include "mail/accounts/UserStore.h"

#include "platform/core/TRegIniFile.h"

namespace UserStore {

void OpenProgramKey(TRegIniFile &store)
{
    store.OpenKey(CompanyKey, true);
    store.OpenKey(ProgramKey, true);
}

} // namespace UserStore
