#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// Bytes of a text in a given charset, for building 8-bit fixtures without literal bytes.
inline QByteArray encoded(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

// An RFC 2047 base64 word around raw bytes.
inline QByteArray bWord(const QByteArray &charset, const QByteArray &bytes)
{
    return "=?" + charset + "?B?" + bytes.toBase64() + "?=";
}

// An RFC 2047 Q word around raw bytes (every byte escaped, which is always valid).
inline QByteArray qWord(const QByteArray &charset, const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes)
        text += '=' + QByteArray(1, c).toHex().toUpper();
    return "=?" + charset + "?Q?" + text + "?=";
}

// Line ends as mail has them on the wire.
inline QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}
