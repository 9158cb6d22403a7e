#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Mail {

// One complete SMTP reply: the three-digit code, the enhanced status code of its first line
// (RFC 3463, "5.1.1", if the server sends them) and the text of every line.
struct SmtpReply {
    int code = 0;
    QByteArray enhancedStatus;
    QList<QByteArray> lines;

    bool isPositive() const { return code >= 200 && code < 300; }
    bool isIntermediate() const { return code >= 300 && code < 400; }
    bool isTransientFailure() const { return code >= 400 && code < 500; }
    bool isPermanentFailure() const { return code >= 500; }
    // The server's words for the user: "550 5.1.1 No such user", lines joined by spaces.
    QString serverText() const;
};

} // namespace Mail
