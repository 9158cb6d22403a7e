#pragma once

#include "OutgoingAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Mail {

// Header values as they go on the wire, in the raw form GMime keeps (a leading blank, folded
// with "\n ", a closing "\n"). Our own because GMime 3.2 cuts UTF-8 characters in two between
// encoded words and between RFC 2231 continuations, which some readers (GMime 3.2.13 itself,
// Python's email package) then mangle or flag. Here every encoded word and every parameter
// segment holds whole characters, always in UTF-8.
class HeaderEncoder
{
public:
    static constexpr int kFoldAt = 78;

    static QByteArray unstructured(const QByteArray &headerName, const QString &text);
    static QByteArray addressList(const QByteArray &headerName, const QList<OutgoingAddress> &addresses);
    // "attachment; filename*=utf-8''..." or "application/pdf; name*=...".
    static QByteArray withFileName(const QByteArray &headerName, const QByteArray &value,
                                   const QByteArray &parameter, const QString &fileName);

    // "=?UTF-8?B?...?=" words, each at most 64 characters, holding whole characters.
    static QList<QByteArray> encodedWords(const QString &text);

private:
    static QList<QByteArray> phraseTokens(const QString &name);
    static QList<QByteArray> parameterTokens(const QByteArray &parameter, const QString &value);
    static QByteArray fold(const QByteArray &headerName, const QList<QByteArray> &tokens);
};

} // namespace Mail
