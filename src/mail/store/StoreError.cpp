/*
 * Builds StoreError values. Each factory fills the code, a fixed Russian text and optional
 * details, and message() joins them for display.
 */
#include "mail/store/StoreError.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace Mail {

QString StoreError::message() const
{
    // With empty details only the text is shown; otherwise the result is "text (details)".
    return details.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, details);
}

StoreError StoreError::make(Code code, const QString &text, const QString &details)
{
    StoreError error;
    error.code = code;
    error.text = text;
    error.details = details;
    return error;
}

StoreError StoreError::fromErrno(int error, const QString &what, const QString &path)
{
    const QString systemWords = QString::fromLocal8Bit(std::strerror(error));
    const QString details = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), systemWords);
    // The code is chosen from errno alone: ENOSPC, EFBIG or, where defined, EDQUOT give DiskFull,
    // and any other value gives WriteFailed with the caller's `what`. Both kinds keep the native
    // path and the strerror words as details.
    bool full = error == ENOSPC || error == EFBIG;
#ifdef EDQUOT
    full = full || error == EDQUOT;
#endif
    if (full)
        return make(Code::DiskFull, QStringLiteral("Недостаточно места на диске"), details);
    return make(Code::WriteFailed, what, details);
}

StoreError StoreError::index(const QString &details)
{
    return make(Code::IndexFailed, QStringLiteral("Ошибка индекса почты"), details);
}

StoreError StoreError::notFound()
{
    return make(Code::NotFound, QStringLiteral("Письмо не найдено"));
}

StoreError StoreError::cancelled()
{
    return make(Code::Cancelled, QStringLiteral("Операция отменена"));
}

} // namespace Mail
