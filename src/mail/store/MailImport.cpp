/*
 * Builds job work that reads messages from an mbox file or from a Maildir's folder and hands them
 * to Delivery for the target mailbox's inbox (the empty folder name). Messages are gathered into
 * batches, and each batch goes through one Delivery::deliver call. The job then counts the batch
 * as processed and reports the inbox as changed. The returned closures capture the layout,
 * summarizer, path and mailbox by value. They run later on the job's thread, using the
 * IndexDatabase connection that the job passes in.
 */
#include "mail/store/MailImport.h"

#include "mail/store/Delivery.h"
#include "mail/store/Maildir.h"
#include "mail/store/MboxReader.h"

#include <QFile>

namespace Mail {
namespace {

// For example, 450 messages are delivered as 200, 200 and then the final 50 by the call after the
// loop.
constexpr int batchSize = 200;

// An empty batch succeeds without calling Delivery. On failure the batch is neither counted nor
// cleared, and the caller returns the error. On success it is cleared so the caller can refill the
// same vector.
StoreError deliverBatch(Delivery &delivery, StoreJob &job, int mailbox, QVector<IncomingMessage> &batch)
{
    if (batch.isEmpty())
        return {};
    const StoreResult<QVector<qint64>> ids = delivery.deliver(mailbox, QString(), batch);
    if (!ids.ok())
        return ids.error;
    job.addProcessed(batch.size());
    job.reportFolderChanged(mailbox, QString());
    batch.clear();
    return {};
}

} // namespace

StoreJob::Work MailImport::mboxWork(const StoreLayout &layout, const Summarizer &summarizer,
                                    const QString &mboxPath, int mailbox)
{
    return [layout, summarizer, mboxPath, mailbox](StoreJob &job, IndexDatabase &index) -> StoreError {
        QFile file(mboxPath);
        if (!file.open(QIODevice::ReadOnly))
            return StoreError::make(StoreError::Code::ReadFailed, QStringLiteral("Не удалось открыть файл"),
                                    file.errorString());
        const DeliveryObserver noObserver;
        Delivery delivery(layout, index, summarizer, noObserver);
        MboxReader reader(&file);
        QVector<IncomingMessage> batch;
        MboxMessage message;
        // reader.skipped() is a running total, so only the growth since the last check is added.
        // For example, if the total goes from 2 to 5, addSkipped(3) is called and skippedSoFar
        // becomes 5.
        int skippedSoFar = 0;
        while (reader.next(&message)) {
            if (job.isCancelled())
                return StoreError::cancelled();
            batch.push_back({message.raw, message.flags, {}});
            if (batch.size() >= batchSize) {
                const StoreError error = deliverBatch(delivery, job, mailbox, batch);
                if (!error.ok())
                    return error;
                // Progress is measured in bytes of the mbox file read so far, and is reported only
                // after a full batch.
                job.reportProgress(reader.position(), file.size());
            }
            job.addSkipped(reader.skipped() - skippedSoFar);
            skippedSoFar = reader.skipped();
        }
        // Catches messages skipped after the last one returned by next(), which the loop body
        // never saw.
        job.addSkipped(reader.skipped() - skippedSoFar);
        const StoreError error = deliverBatch(delivery, job, mailbox, batch);
        // Progress is set to complete even when the final batch failed; the error is still
        // returned.
        job.reportProgress(file.size(), file.size());
        return error;
    };
}

StoreJob::Work MailImport::maildirWork(const StoreLayout &layout, const Summarizer &summarizer,
                                       const QString &maildirPath, int mailbox)
{
    return [layout, summarizer, maildirPath, mailbox](StoreJob &job, IndexDatabase &index) -> StoreError {
        const Maildir source(maildirPath);
        const QVector<MaildirEntry> entries = source.scan(QString());
        const DeliveryObserver noObserver;
        Delivery delivery(layout, index, summarizer, noObserver);
        QVector<IncomingMessage> batch;
        qint64 done = 0;
        for (const MaildirEntry &entry : entries) {
            if (job.isCancelled())
                return StoreError::cancelled();
            QFile file(source.filePath(QString(), entry.subdir, entry.name.fileNameIn(entry.subdir)));
            // Unreadable and zero-length files count as skipped and are not delivered.
            if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
                job.addSkipped(1);
                continue;
            }
            // Flags come along from cur/ names; new/ messages stay new.
            batch.push_back({file.readAll(), entry.name.flags(), {}});
            if (batch.size() >= batchSize) {
                const StoreError error = deliverBatch(delivery, job, mailbox, batch);
                if (!error.ok())
                    return error;
            }
            // Counts scanned entries, including ones still waiting in the batch, so progress can
            // run ahead of delivery.
            job.reportProgress(++done, entries.size());
        }
        return deliverBatch(delivery, job, mailbox, batch);
    };
}

} // namespace Mail
