#pragma once

#include <QString>

namespace Mail {

// What went wrong in the store, as a value: a code for the program, a Russian text for the user
// and the system's own words (strerror, SQLite's message) for the details.
struct StoreError
{
    enum class Code {
        None,
        DiskFull,     // ENOSPC, EDQUOT, EFBIG: nothing of the operation is left behind
        WriteFailed,
        ReadFailed,
        NotFound,     // no such message or mailbox
        IndexFailed,  // the SQLite index refused
        IndexDamaged, // the index file failed its check; it is set aside and rebuilt
        Cancelled,
        BadInput,
    };

    Code code = Code::None;
    QString text;
    QString details;

    bool ok() const { return code == Code::None; }
    // The text with the system's words in parentheses, as shown to the user.
    QString message() const;

    static StoreError make(Code code, const QString &text, const QString &details = {});
    // Maps an errno of a failed file operation; `what` names the operation in Russian.
    static StoreError fromErrno(int error, const QString &what, const QString &path);
    static StoreError index(const QString &details);
    static StoreError notFound();
    static StoreError cancelled();
};

// A value or the error that prevented it.
template <typename T>
struct StoreResult
{
    T value{};
    StoreError error;
    bool ok() const { return error.ok(); }
};

} // namespace Mail
