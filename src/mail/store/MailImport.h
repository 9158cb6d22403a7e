#pragma once

#include "mail/store/StoreJob.h"
#include "mail/store/StoreLayout.h"
#include "mail/store/Summary.h"

namespace Mail {

// Imports mail from another program into a mailbox's inbox, in durable batches through the same
// delivery as received mail. The job's processed() counts imported messages, skipped() what
// could not be read.
class MailImport
{
public:
    static StoreJob::Work mboxWork(const StoreLayout &layout, const Summarizer &summarizer,
                                   const QString &mboxPath, int mailbox);
    // A Maildir's cur/ and new/ (flags from cur/ names).
    static StoreJob::Work maildirWork(const StoreLayout &layout, const Summarizer &summarizer,
                                      const QString &maildirPath, int mailbox);
};

} // namespace Mail
