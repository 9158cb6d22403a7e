/*
 * Implements the durable file operations with POSIX calls on Unix and QFile elsewhere. writeNew
 * creates and fills a file, syncFile and syncDirectory flush an existing file or a directory,
 * syncFileSystem flushes a whole file system on Linux, and rename and remove move or delete a
 * file. Each operation that can fail returns a StoreError that is empty on success. On Unix every
 * descriptor is held by a scoped owner, so it is closed on every return path.
 */
#include "mail/store/DurableFiles.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace Mail {
namespace {

#ifdef Q_OS_UNIX
// Owns one descriptor returned by ::open. A negative value means the open failed, and the
// destructor then closes nothing. Copying is deleted so that only one owner can close it.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // close(2) can report a delayed write error (NFS); it must not be lost.
    int release()
    {
        const int result = ::close(m_fd);
        // Marks the descriptor as closed so the destructor does not close it a second time; the
        // caller gets close's own result instead.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Loops because write may store fewer bytes than asked. EINTR retries the same remaining range;
// any other error returns false with errno still set for the caller. Example: 10,000 bytes
// accepted as 8,192 and then 1,808 take two passes.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
#endif

} // namespace

StoreError DurableFiles::writeNew(const QString &path, const QByteArray &data, bool sync)
{
    const QString what = QStringLiteral("Не удалось записать письмо");
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the open fail if the name already exists, so an existing message is never
    // overwritten. Mode 0600 limits access to the owner.
    FileDescriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return StoreError::fromErrno(errno, what, path);
    int error = 0;
    // errno is copied right after the failing write or fsync, before close or unlink can change
    // it.
    if (!writeAll(fd.get(), data.constData(), data.size()) || (sync && ::fsync(fd.get()) != 0))
        error = errno;
    // A close failure is recorded only when no earlier error was; the first error is the one
    // reported.
    if (fd.release() != 0 && error == 0)
        error = errno;
    // On any error the partly written file is unlinked, so no truncated file is left under the
    // name.
    if (error != 0) {
        ::unlink(name.constData());
        return StoreError::fromErrno(error, what, path);
    }
    return {};
#else
    // Off Unix, NewOnly gives the same exclusive creation and flush hands Qt's buffer to the
    // system. Only on Windows does sync lead to _commit; elsewhere sync has no effect here.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return StoreError::make(StoreError::Code::WriteFailed, what, file.errorString());
    if (file.write(data) != data.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return StoreError::make(StoreError::Code::WriteFailed, what, reason);
    }
#ifdef Q_OS_WIN
    if (sync)
        ::_commit(file.handle());
#endif
    return {};
#endif
}

StoreError DurableFiles::syncFile(const QString &path)
{
#ifdef Q_OS_UNIX
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    // errno comes from whichever of open or fsync failed, because fsync is not reached when open
    // fails.
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return StoreError::fromErrno(errno, QStringLiteral("Не удалось записать письмо"), path);
#else
    Q_UNUSED(path);
#endif
    return {};
}

StoreError DurableFiles::syncDirectory(const QString &path)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail unless the path is a directory. An fsync of the directory
    // persists renames and unlinks of its entries.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return StoreError::fromErrno(errno, QStringLiteral("Не удалось сохранить папку"), path);
#else
    Q_UNUSED(path);
#endif
    return {};
}

bool DurableFiles::syncFileSystem(const QString &path)
{
#if defined(Q_OS_LINUX)
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is false both when the directory cannot be opened and when syncfs fails; the
    // caller cannot tell the two apart.
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
#else
    Q_UNUSED(path);
    // Outside Linux, syncfs is not used and the answer is always false.
    return false;
#endif
}

StoreError DurableFiles::rename(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    // rename(2) replaces an existing target and fails across file systems, for example with EXDEV.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return StoreError::fromErrno(errno, QStringLiteral("Не удалось переместить письмо"), from);
    return {};
#else
    if (!QFile::rename(from, to))
        return StoreError::make(StoreError::Code::WriteFailed,
                                QStringLiteral("Не удалось переместить письмо"), from);
    return {};
#endif
}

StoreError DurableFiles::remove(const QString &path)
{
    QFile file(path);
    // The reported detail is QFile's errorString; the path itself is not part of this error.
    if (!file.remove())
        return StoreError::make(StoreError::Code::WriteFailed,
                                QStringLiteral("Не удалось удалить письмо"), file.errorString());
    return {};
}

} // namespace Mail
