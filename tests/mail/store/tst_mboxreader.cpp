/*
 * Checks that MboxReader splits an mbox byte stream into messages, removes one level of From
 * quoting, derives status flags and counts the stretches it cannot use. Each row of
 * splitsAndUnquotes_data holds a whole file. splitsAndUnquotes wraps that file in a read-only
 * QBuffer and calls next until it returns false, collecting each message's raw bytes and flag
 * letters. It then compares both lists and skipped() with the row.
 */
#include "mail/store/MboxReader.h"

#include <QBuffer>
#include <QtTest>

using namespace Mail;

class TestMboxReader : public QObject
{
    Q_OBJECT

private slots:
    void splitsAndUnquotes_data();
    void splitsAndUnquotes();
};

void TestMboxReader::splitsAndUnquotes_data()
{
    QTest::addColumn<QByteArray>("mbox");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("skipped");

    // Each quoted From loses exactly one '>', so ">>From there" becomes ">From there". The blank
    // line before the next separator is not part of the message.
    QTest::newRow("mboxrd quoting loses one level")
        << QByteArray("From a@b Sat Jan  3 01:05:34 1996\nSubject: one\n\n>From here\n>>From there\nFrom-less\n\n"
                      "From c@d Sat Jan  3 01:05:35 1996\nSubject: two\n\nbody\n\n")
        << QList<QByteArray>{"Subject: one\n\nFrom here\n>From there\nFrom-less\n", "Subject: two\n\nbody\n"}
        << QStringList{"", ""} << 0;
    // An unquoted From line that follows a non-blank line stays in the body instead of starting a
    // message.
    QTest::newRow("mboxo: unquoted From inside a paragraph is body")
        << QByteArray("From a@b Mon Jan  1 00:00:00 2024\nSubject: x\n\nline\nFrom me, with love\n\n"
                      "From b@c Mon Jan  1 00:00:00 2024\nSubject: y\n\nz\n")
        << QList<QByteArray>{"Subject: x\n\nline\nFrom me, with love\n", "Subject: y\n\nz\n"}
        << QStringList{"", ""} << 0;
    // CRLF line ends and the status header stay in raw. The message with status 0009 is left out
    // without counting as skipped.
    QTest::newRow("thunderbird status: read, replied; expunged left out")
        << QByteArray("From - Mon Jan  1 00:00:00 2024\r\nX-Mozilla-Status: 0003\r\nSubject: a\r\n\r\nA\r\n\r\n"
                      "From - Mon Jan  1 00:00:00 2024\r\nX-Mozilla-Status: 0009\r\nSubject: gone\r\n\r\nB\r\n\r\n"
                      "From - Mon Jan  1 00:00:00 2024\r\nX-Mozilla-Status: 0000\r\nSubject: c\r\n\r\nC\r\n")
        << QList<QByteArray>{"X-Mozilla-Status: 0003\r\nSubject: a\r\n\r\nA\r\n",
                             "X-Mozilla-Status: 0000\r\nSubject: c\r\n\r\nC\r\n"}
        << QStringList{"RS", ""} << 0;
    QTest::newRow("mutt status headers")
        << QByteArray("From a@b Mon Jan  1 00:00:00 2024\nStatus: RO\nX-Status: AF\nSubject: a\n\nA\n")
        << QList<QByteArray>{"Status: RO\nX-Status: AF\nSubject: a\n\nA\n"} << QStringList{"FRS"} << 0;
    // Skipped is 2: the junk before the first From, and the "From x" chunk that has no headers.
    // The tail is kept although it lacks a final newline. The explicit length 12 keeps the leading
    // zero byte, where the char pointer constructor would stop.
    QTest::newRow("damaged: garbage before, a headless chunk, a truncated tail")
        << QByteArray("\x01\x02 junk\nmore junk\n\nFrom a@b Mon Jan  1 00:00:00 2024\nSubject: ok\n\nfine\n\n"
                      "From x Mon Jan  1 00:00:00 2024\n")
               + QByteArray("\x00\xff binary \n\n", 12) + "From b@c Mon Jan  1 00:00:00 2024\nSubject: cut"
        << QList<QByteArray>{"Subject: ok\n\nfine\n", "Subject: cut"} << QStringList{"", ""} << 2;
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{} << QStringList{} << 0;
}

void TestMboxReader::splitsAndUnquotes()
{
    QFETCH(QByteArray, mbox);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QStringList, flags);
    QFETCH(int, skipped);
    QBuffer buffer(&mbox);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    MboxReader reader(&buffer);
    QList<QByteArray> read;
    QStringList readFlags;
    MboxMessage message;
    while (reader.next(&message)) {
        read << message.raw;
        readFlags << message.flags.letters();
    }
    QCOMPARE(read, messages);
    QCOMPARE(readFlags, flags);
    QCOMPARE(reader.skipped(), skipped);
}

QTEST_GUILESS_MAIN(TestMboxReader)
#include "tst_mboxreader.moc"
