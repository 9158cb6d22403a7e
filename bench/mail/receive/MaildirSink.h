#pragma once

#include "mail/pop3/ReceiveSink.h"

#include <QString>

// A minimal durable Maildir delivery for the bench, as a mail client must do it: each batch is
// written into tmp/, made durable with one syncfs(), renamed into new/, the directory synced,
// then the UIDL list is rewritten (tmp + fsync + rename) — only then may the server delete.
class MaildirSink : public Mail::ReceiveSink {
public:
    explicit MaildirSink(const QString &directory);

    QSet<QByteArray> knownUidls() override { return m_known; }
    Mail::BatchResult storeBatch(const QVector<Mail::ReceivedMessage> &messages) override;
    void forgetUidlsExcept(const QSet<QByteArray> &onServer) override;

    int storedCount() const { return m_stored; }

private:
    bool writeUidls();

    QString m_directory;
    QSet<QByteArray> m_known;
    int m_stored = 0;
    int m_serial = 0;
};
