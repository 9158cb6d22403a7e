#pragma once

#include <QString>
#include <vector>

// One mailbox as the user typed it in the new-mailbox wizard.
struct Mailbox
{
    QString postBoxName;
    QString nickName;
    QString eMailName;
    QString smtpServer;
    QString popServer;
    // The number of its section "Mailboxes\<n>", which also names its mail folder; 0 until
    // stored. Last, so that the wizard's fields keep their order in braces.
    qint64 number = 0;

    friend bool operator==(const Mailbox &a, const Mailbox &b)
    {
        return a.postBoxName == b.postBoxName && a.nickName == b.nickName &&
               a.eMailName == b.eMailName && a.smtpServer == b.smtpServer &&
               a.popServer == b.popServer;
    }
};

// The mailboxes kept in the per-user store beside the window settings: key
// Software\Ombrelix\Mailer, one section "Mailboxes\<n>" per mailbox, numbered from 1 in the
// order of creation, its values named after the wizard's fields.

// The stored mailboxes in the order of creation. An entry without a name, or with a value of
// another type, is passed over and left in the store as it is.
std::vector<Mailbox> ReadMailboxes();

// Stores the mailbox under the number after the last one; on disk when it returns. Raises the
// store's ERegistryException when a write fails, or when the last number is the largest there
// is (a hand-edited store), so that no mailbox is written where it would not be read.
// Returns the number it was stored under.
qint64 StoreMailbox(const Mailbox &mailbox);

// The largest number given to a mailbox so far, removed mailboxes included; 0 before the first.
qint64 LastMailboxNumber();
