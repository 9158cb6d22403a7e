// Load and save time of the customisation file as the arrangement grows, with the cost per
// entry, which stays flat when both directions are linear.
#include "platform/actions/TActionBarsFile.h"
#include "platform/core/Exception.h"
#include "platform/core/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

const std::array<const char *, 6> commandNames = {"ExitAction",           "HelpHowUseAction",
                                                  "HomePageAction",       "AboutAction",
                                                  "CustomizeActionBars1", "NewmailBoxAction"};
// Stand-ins for commands: the file only needs their names.
std::array<char, commandNames.size()> commandTokens;

TAction *FindCommand(const QString &name)
{
    for (std::size_t i = 0; i < commandNames.size(); ++i) {
        if (name == QLatin1String(commandNames[i]))
            return reinterpret_cast<TAction *>(&commandTokens[i]);
    }
    return nullptr;
}

QString CommandName(const TAction *action)
{
    const auto *token = reinterpret_cast<const char *>(action);
    return QString::fromLatin1(
        commandNames[static_cast<std::size_t>(token - commandTokens.data())]);
}

// A menu bar of titles with ten entries each, `entries` entries in all, with usage data.
TActionBars Arrangement(int entries)
{
    TActionBars bars;
    bars.sessionCount = 12;
    TActionBarItem menu;
    menu.barName = QStringLiteral("ActionMainMenuBar1");
    menu.caption = QStringLiteral("Menu");
    for (int made = 0; made < entries;) {
        TActionClientItem title;
        title.caption = QStringLiteral("Меню %1").arg(made);
        ++made;
        for (int i = 0; i < 9 && made < entries; ++i, ++made) {
            TActionClientItem item;
            item.action = FindCommand(QLatin1String(commandNames[std::size_t(made) % 6]));
            item.imageIndex = made % 7;
            item.usageCount = made % 5;
            item.lastSession = made % 12;
            title.items.push_back(item);
        }
        menu.items.push_back(std::move(title));
    }
    bars.bars.push_back(std::move(menu));
    return bars;
}

// The best of a few rounds, in milliseconds: the least disturbed by the rest of the machine.
template <class Work> double BestOf(int rounds, Work work)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("teskmail.dat"));
    std::printf("%9s %10s | %9s %9s %8s %8s | %9s %9s %8s %8s\n", "entries", "bytes", "encode ms",
                "decode ms", "us/entry", "us/entry", "save ms", "load ms", "us/entry", "us/entry");
    for (const int entries : {10, 1000, 100000}) {
        const TActionBars arrangement = Arrangement(entries);
        const int rounds = entries >= 100000 ? 5 : 50;
        const QByteArray bytes = TActionBarsFile::Write(arrangement, CommandName);
        // The format alone, in memory.
        const double encode =
            BestOf(rounds, [&] { TActionBarsFile::Write(arrangement, CommandName); });
        const double decode = BestOf(rounds, [&] { TActionBarsFile::Read(bytes, FindCommand); });
        // The whole way, with the file: the atomic replacement and the read back.
        const double save = BestOf(rounds, [&] {
            if (!SaveSettingsFile(path, TActionBarsFile::Write(arrangement, CommandName)))
                throw Exception(QStringLiteral("cannot save"));
        });
        const double load = BestOf(rounds, [&] {
            const TActionBars read = TActionBarsFile::Read(
                ReadSettingsFile(path, TActionBarsFile::MaxFileSize).value(), FindCommand);
            if (read.bars.size() != 1)
                throw Exception(QStringLiteral("read back wrong"));
        });
        std::printf("%9d %10lld | %9.3f %9.3f %8.3f %8.3f | %9.3f %9.3f %8.3f %8.3f\n", entries,
                    static_cast<long long>(bytes.size()), encode, decode, encode * 1000 / entries,
                    decode * 1000 / entries, save, load, save * 1000 / entries,
                    load * 1000 / entries);
    }
    return 0;
}
