// The customisation file's reader on arbitrary bytes. An even first byte takes the rest as a
// payload and gives it a correct header, so that the checksum does not stop the search at
// the door; an odd one passes the rest as a whole file. What the reader accepts must write
// and read back to the same bytes.
#include "platform/actions/TActionBarsFile.h"
#include "platform/core/Exception.h"

#include <QtEndian>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

const std::array<const char *, 3> commandNames = {"ExitAction", "HelpAction", "AboutAction"};
// The reader only hands these addresses on; they stand for commands and are never used.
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

QByteArray WithHeader(const char *payload, qsizetype size)
{
    QByteArray bytes("\x89TKB\r\n\x1a\n", 8);
    char number[4];
    for (const quint32 value :
         {TActionBarsFile::FormatVersion, quint32(size), TActionBarsFile::Crc32(payload, size)}) {
        qToLittleEndian(value, number);
        bytes.append(number, 4);
    }
    return bytes.append(payload, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    const QByteArray bytes =
        (data[0] & 1) ? QByteArray(rest, restSize) : WithHeader(rest, restSize);
    TActionBars arrangement;
    try {
        arrangement = TActionBarsFile::Read(bytes, FindCommand);
    } catch (const EReadError &) {
        return 0;
    }
    const QByteArray written = TActionBarsFile::Write(arrangement, CommandName);
    const TActionBars again = TActionBarsFile::Read(written, FindCommand);
    if (TActionBarsFile::Write(again, CommandName) != written)
        std::abort();
    return 0;
}
