/*
 * Checks the Maildir name helpers through Qt Test data tables. MaildirFlags must keep its letters
 * sorted and unique. MaildirName::parse must split a file name into a base and flags, then rebuild
 * the right name for cur/ and for new/. uniqueBase must produce names of the shape that the
 * regular expression in the last test describes. Each _data method fills a table whose rows the
 * matching test reads through QFETCH, so a column added to one must be fetched in the other.
 */
#include "mail/store/MaildirFlags.h"
#include "mail/store/MaildirName.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace Mail;

class TestMaildirNames : public QObject
{
    Q_OBJECT

private slots:
    void flagsAreSortedUniqueAndKeepUnknownLetters_data();
    void flagsAreSortedUniqueAndKeepUnknownLetters();
    void namesSplitIntoBaseAndFlags_data();
    void namesSplitIntoBaseAndFlags();
    void uniqueBasesFollowTheMaildirRules();
};

void TestMaildirNames::flagsAreSortedUniqueAndKeepUnknownLetters_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<char>("toggle");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("expected");
    // The expected strings show the ordering: upper-case letters sort before lower-case ones, so
    // turning S on for "ba" gives "Sab", and a comma in the input never reaches the result.
    QTest::newRow("seen into replied") << "R" << 'S' << true << "RS";
    QTest::newRow("unsorted input") << "TSR" << 'F' << true << "FRST";
    QTest::newRow("duplicates dropped") << "SSRR" << 'S' << true << "RS";
    QTest::newRow("unseen keeps others") << "RSa" << 'S' << false << "Ra";
    QTest::newRow("dovecot keywords kept") << "ba" << 'S' << true << "Sab";
    QTest::newRow("comma is no flag") << "S," << 'R' << true << "RS";
}

void TestMaildirNames::flagsAreSortedUniqueAndKeepUnknownLetters()
{
    QFETCH(QString, letters);
    QFETCH(char, toggle);
    QFETCH(bool, on);
    QFETCH(QString, expected);
    // The second check confirms that withState really set or cleared the toggled letter, not
    // merely that the letter string happens to match.
    const MaildirFlags flags = MaildirFlags(letters).withState(toggle, on);
    QCOMPARE(flags.letters(), expected);
    QCOMPARE(flags.has(toggle), on);
}

void TestMaildirNames::namesSplitIntoBaseAndFlags_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("curName");
    // Flags in a name in new/ are another program's (dovecot keeps them there): kept as they were.
    QTest::addColumn<QString>("newName");
    // The separator comes from MaildirName rather than a literal, so the rows keep matching
    // whatever the constant holds.
    const QString sep(QLatin1Char(MaildirName::infoSeparator));
    QTest::newRow("cur with flags") << "1700000000.M1P2Q3.host,S=120" + sep + "2,RS"
                                    << "1700000000.M1P2Q3.host,S=120" << "RS"
                                    << "1700000000.M1P2Q3.host,S=120" + sep + "2,RS"
                                    << "1700000000.M1P2Q3.host,S=120" + sep + "2,RS";
    QTest::newRow("cur without flags") << "17.M1P2.host" + sep + "2," << "17.M1P2.host" << ""
                                       << "17.M1P2.host" + sep + "2," << "17.M1P2.host";
    // A name with no info part gains an empty "2," section in cur/ but stays bare in new/.
    QTest::newRow("no info") << "17.M1P2.host" << "17.M1P2.host" << "" << "17.M1P2.host" + sep + "2,"
                             << "17.M1P2.host";
    // Flags on disk are sorted when parsed, so "SR" reads back as "RS" and is written that way in
    // both directories.
    QTest::newRow("unsorted flags on disk") << "a.b" + sep + "2,SR" << "a.b" << "RS" << "a.b" + sep + "2,RS"
                                            << "a.b" + sep + "2,RS";
    // Only a "2," info is split off; one starting with "1," stays inside the base, and the cur/
    // name appends its own empty flag section after it.
    QTest::newRow("experimental info kept whole") << "a.b" + sep + "1,xyz" << "a.b" + sep + "1,xyz" << ""
                                                  << "a.b" + sep + "1,xyz" + sep + "2," << "a.b" + sep + "1,xyz";
}

void TestMaildirNames::namesSplitIntoBaseAndFlags()
{
    QFETCH(QString, fileName);
    QFETCH(QString, base);
    QFETCH(QString, flags);
    QFETCH(QString, curName);
    QFETCH(QString, newName);
    const MaildirName name = MaildirName::parse(fileName);
    QCOMPARE(name.base(), base);
    QCOMPARE(name.flags().letters(), flags);
    // Both directories are checked because names in new/ keep whatever info they came with, while
    // names in cur/ always carry a "2," section.
    QCOMPARE(name.fileNameIn(QStringLiteral("cur")), curName);
    QCOMPARE(name.fileNameIn(QStringLiteral("new")), newName);
}

void TestMaildirNames::uniqueBasesFollowTheMaildirRules()
{
    // <seconds>.M<usec>P<pid>Q<counter>.<host>,S=<size>, and no '/' or ':' anywhere.
    const QRegularExpression shape(QStringLiteral("^(\\d+)\\.M(\\d{1,6})P(\\d+)Q(\\d+)\\.([^/:]+),S=(\\d+)$"));
    QSet<QString> seen;
    // Taken before the loop, so every time read back from a base, in seconds, must be at or after
    // it.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Many of the 2000 calls can share one seconds value, so the set catches any base that
    // repeats.
    for (int i = 0; i < 2000; ++i) {
        const QString base = MaildirName::uniqueBase(4096 + i);
        const QRegularExpressionMatch match = shape.match(base);
        QVERIFY2(match.hasMatch(), qPrintable(base));
        // Capture 3 is the P field, which must be this process's id.
        QCOMPARE(match.captured(3).toLongLong(), QCoreApplication::applicationPid());
        // The size passed in, 4096 on the first round, must come back from the ",S=" suffix.
        QCOMPARE(MaildirName::sizeFromBase(base), qint64(4096 + i));
        QVERIFY(MaildirName::timeFromBase(base) >= before);
        QVERIFY2(!seen.contains(base), qPrintable(base));
        seen.insert(base);
    }
}

QTEST_GUILESS_MAIN(TestMaildirNames)
#include "tst_maildirnames.moc"
