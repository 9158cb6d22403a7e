#pragma once

#include "mail/store/Summary.h"

// A small header reader standing in for the MIME summarizer in the store's tests and bench:
// plain (undecoded) Subject/From/To/Date/Message-ID, the first body line as preview and
// attachments counted by their Content-Disposition.
Mail::MessageSummary summarizeForTests(const QByteArray &raw);
