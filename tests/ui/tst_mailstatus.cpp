// Mail work borrows the status bar's narrow first panel: wide enough for its text while it
// shows, the design's width again when the text goes, the hint panel untouched.
#include "platform/controls/TStatusBar.h"
#include "ui/MailStatus.h"

#include <QFontMetrics>
#include <QtTest>

class TestMailStatus : public QObject
{
    Q_OBJECT

private slots:
    void panelFollowsTheText();
};

void TestMailStatus::panelFollowsTheText()
{
    TStatusBar bar;
    bar.setProperty("panels", QStringList{"50", "50"});
    bar.resize(775, 19);
    bar.SetPanelText(1, QStringLiteral("подсказка"));

    const QString progress = QStringLiteral("Получено 1035 из 12000 («Рабочий ящик»)");
    ShowMailStatus(bar, progress);
    QCOMPARE(bar.PanelText(0), progress);
    QVERIFY(bar.PanelRect(0).width() > QFontMetrics(bar.font()).horizontalAdvance(progress));
    QCOMPARE(bar.PanelRect(1).left(), bar.PanelRect(0).right() + 1);
    QCOMPARE(bar.PanelText(1), QStringLiteral("подсказка"));

    // A shorter text never makes the panel narrower than the design.
    ShowMailStatus(bar, QStringLiteral("1"));
    QCOMPARE(bar.property("panels").toStringList().first(), QStringLiteral("50"));

    ShowMailStatus(bar, progress);
    ShowMailStatus(bar, QString());
    QCOMPARE(bar.PanelText(0), QString());
    QCOMPARE(bar.property("panels").toStringList(), (QStringList{"50", "50"}));
}

QTEST_MAIN(TestMailStatus)
#include "tst_mailstatus.moc"
