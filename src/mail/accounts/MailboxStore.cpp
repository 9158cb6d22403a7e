#include "mail/accounts/MailboxStore.h"

#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

using namespace UserStore;

struct StoredEntry
{
    qint64 number;
    QString section;
};

// A mailbox's section is a positive decimal number written plainly ("7", not "07"), so that
// two spellings never name one number.
std::optional<qint64> EntryNumber(const QString &name)
{
    bool ok = false;
    const qint64 number = name.toLongLong(&ok);
    if (!ok || number <= 0 || QString::number(number) != name)
        return std::nullopt;
    return number;
}

// The numbered entries, in the order of creation.
std::vector<StoredEntry> StoredEntries(const TRegIniFile &store)
{
    std::vector<StoredEntry> entries;
    for (const QString &name : store.ReadSubSections(MailboxesSection)) {
        if (const std::optional<qint64> number = EntryNumber(name))
            entries.push_back({*number, MailboxesSection + u'\\' + name});
    }
    std::sort(entries.begin(), entries.end(),
              [](const StoredEntry &a, const StoredEntry &b) { return a.number < b.number; });
    return entries;
}

std::optional<Mailbox> ReadEntry(const TRegIniFile &store, const StoredEntry &entry)
{
    const QString &section = entry.section;
    try {
        Mailbox mailbox;
        mailbox.number = entry.number;
        mailbox.postBoxName = store.ReadString(section, PostBoxNameValue, QString());
        if (mailbox.postBoxName.trimmed().isEmpty())
            return std::nullopt;
        mailbox.nickName = store.ReadString(section, NickNameValue, QString());
        mailbox.eMailName = store.ReadString(section, EMailNameValue, QString());
        mailbox.smtpServer = store.ReadString(section, SMTPServerValue, QString());
        mailbox.popServer = store.ReadString(section, POPServerValue, QString());
        return mailbox;
    } catch (const ERegistryException &) {
        // A damaged entry must not cost the user the others.
        return std::nullopt;
    }
}

// The numbers given so far: the stored entries' and the largest a removed one had. A value that
// cannot be read counts for nothing.
qint64 LastNumberIn(const TRegIniFile &store, const std::vector<StoredEntry> &entries)
{
    qint64 last = entries.empty() ? 0 : entries.back().number;
    try {
        if (const std::optional<qint64> removed =
                EntryNumber(store.ReadString(MailboxesSection, LastNumberValue, QString())))
            last = std::max(last, *removed);
    } catch (const ERegistryException &) {
    }
    return last;
}

// The number for a mailbox created after the one numbered last. Numbers only grow, so that
// they keep the order of creation; past the largest there is none to give.
qint64 NumberAfter(qint64 last)
{
    if (last == std::numeric_limits<qint64>::max())
        throw ERegistryException(
            QStringLiteral("Нет свободного номера для нового ящика в разделе %1")
                .arg(MailboxesSection));
    return last + 1;
}

} // namespace

std::vector<Mailbox> ReadMailboxes()
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    std::vector<Mailbox> mailboxes;
    for (const StoredEntry &entry : StoredEntries(store)) {
        if (std::optional<Mailbox> mailbox = ReadEntry(store, entry))
            mailboxes.push_back(std::move(*mailbox));
    }
    return mailboxes;
}

qint64 StoreMailbox(const Mailbox &mailbox)
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    // Damaged entries keep their numbers, so a new mailbox never overwrites one.
    const qint64 number = NumberAfter(LastNumberIn(store, StoredEntries(store)));
    const QString section = MailboxesSection + u'\\' + QString::number(number);
    // The name goes last: an entry cut short by a failed write has none and is passed over.
    store.WriteString(section, NickNameValue, mailbox.nickName);
    store.WriteString(section, EMailNameValue, mailbox.eMailName);
    store.WriteString(section, SMTPServerValue, mailbox.smtpServer);
    store.WriteString(section, POPServerValue, mailbox.popServer);
    store.WriteString(section, PostBoxNameValue, mailbox.postBoxName);
    return number;
}

qint64 LastMailboxNumber()
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    return LastNumberIn(store, StoredEntries(store));
}
