#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace Mail {

// Message-ID, In-Reply-To and References values: "<id>" tokens with the brackets removed,
// comments and junk between them skipped.
class MessageIds
{
public:
    static QList<QByteArray> all(QByteArrayView raw);
    // The first id; a bare id without brackets is taken as it is.
    static QByteArray first(QByteArrayView raw);

private:
    static constexpr int kMaxIds = 500;
};

} // namespace Mail
