#include "platform/core/TRegIniFile.h"

#include "platform/core/RegistryFormat.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/StrToInt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace {

constexpr int kMaxKeyNameLength = 255;

QString ErrorText(const char *pattern, const QString &name)
{
    return QString::fromLatin1(pattern).arg(name);
}

[[noreturn]] void RaiseCreateKey(const QString &section)
{
    throw ERegistryException(ErrorText("Failed to create key %1", section));
}

[[noreturn]] void RaiseSetData(const QString &ident)
{
    throw ERegistryException(ErrorText("Failed to set data for '%1'", ident));
}

[[noreturn]] void RaiseDeleteKey(const QString &section)
{
    throw ERegistryException(ErrorText("Failed to delete key %1", section));
}

// A key name must not leave its place in the store: no empty names, no "." or "..", no "/".
bool IsValidKeyName(const QString &name)
{
    return !name.isEmpty() && name.size() <= kMaxKeyNameLength && name != u"." && name != u".." &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

// A section may name a subkey path with "\"; QSettings groups are separated by "/".
std::optional<QString> GroupOf(const QString &section)
{
    const QStringList parts = section.split(u'\\');
    for (const QString &part : parts) {
        if (!IsValidKeyName(part))
            return std::nullopt;
    }
    return parts.join(u'/');
}

// "/" would open a group and "\" is a subkey separator for QSettings on Windows.
bool IsValidValueName(const QString &ident)
{
    return !ident.isEmpty() && !ident.contains(u'/') && !ident.contains(u'\\');
}

std::optional<QString> SettingsKey(const QString &section, const QString &ident)
{
    const std::optional<QString> group = GroupOf(section);
    if (!group || !IsValidValueName(ident))
        return std::nullopt;
    return *group + u'/' + ident;
}

#ifndef Q_OS_WIN
// The user's root maps onto the generic configuration directory, which stands for "Software".
QString ConfigDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool IsSoftware(const QStringList &path)
{
    return !path.isEmpty() && path.front().compare(u"Software", Qt::CaseInsensitive) == 0;
}

// The directory that stands for a key below "Software", which holds its subkeys.
QString DirectoryOf(const QStringList &path)
{
    return (QStringList{ConfigDirectory()} + path.mid(1)).join(u'/');
}
#endif

// The text of a stored value; registry texts end at their first zero.
QString TextOf(const QVariant &value, const QString &ident)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        const qsizetype zero = text.indexOf(QChar(0));
        return zero < 0 ? text : text.left(zero);
    }
    if (value.typeId() == qMetaTypeId<RegistryFormat::TypedValue>()) {
        const auto typed = value.value<RegistryFormat::TypedValue>();
        if (!typed.readable)
            throw ERegistryException(ErrorText("Failed to get data for '%1'", ident));
        if (typed.type == RegistryFormat::RegSz || typed.type == RegistryFormat::RegExpandSz) {
            // A registry text's data is UTF-16, little-endian; an odd last byte is no character.
            QString text;
            for (qsizetype i = 0; i + 1 < typed.data.size(); i += 2) {
                const char16_t unit =
                    static_cast<uchar>(typed.data[i]) | static_cast<uchar>(typed.data[i + 1]) << 8;
                if (unit == 0)
                    break;
                text += QChar(unit);
            }
            return text;
        }
    }
    throw ERegistryException(ErrorText("Invalid data type for '%1'", ident));
}

#ifndef Q_OS_WIN
// Every value of the file, read past QSettings: its per-process cache misses a rewrite of the
// same size within the same millisecond and would give the old values.
std::optional<QSettings::SettingsMap> ReadStoredMap(const QString &location)
{
    QFile file(location);
    QSettings::SettingsMap map;
    if (!file.open(QIODevice::ReadOnly) || !RegistryFormat::Read(file, map))
        return std::nullopt;
    return map;
}
#endif

// The stored value of key, if the store can be read and holds one. A store that cannot be read
// is a section that cannot be opened: every value is missing.
std::optional<QVariant> ReadStoredValue(const QString &location, const QString &key)
{
#ifdef Q_OS_WIN
    const QSettings settings(location, QSettings::NativeFormat);
    const QVariant value = settings.value(key);
#else
    const std::optional<QSettings::SettingsMap> map = ReadStoredMap(location);
    if (!map)
        return std::nullopt;
    const QVariant value = map->value(key);
#endif
    if (!value.isValid())
        return std::nullopt;
    return value;
}

// The groups directly below group ("" for the top), as QSettings names them.
QStringList StoredChildGroups(const QString &location, const QString &group)
{
#ifdef Q_OS_WIN
    QSettings settings(location, QSettings::NativeFormat);
    settings.beginGroup(group);
    QStringList children = settings.childGroups();
#else
    const std::optional<QSettings::SettingsMap> map = ReadStoredMap(location);
    if (!map)
        return {};
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    QStringList children;
    for (auto it = map->lowerBound(prefix); it != map->cend() && it.key().startsWith(prefix);
         ++it) {
        const qsizetype slash = it.key().indexOf(u'/', prefix.size());
        // A key without a further "/" is a value of the group itself.
        if (slash > prefix.size())
            children << it.key().mid(prefix.size(), slash - prefix.size());
    }
#endif
    children.sort();
    children.removeDuplicates();
    return children;
}

} // namespace

TRegIniFile::TRegIniFile(const QString &keyPath)
{
    OpenKey(keyPath, true);
}

// Nothing is held open between calls, so releasing the object closes nothing.
TRegIniFile::~TRegIniFile() = default;

bool TRegIniFile::OpenKey(const QString &key, bool canCreate)
{
    const std::optional<QStringList> path = ResolveKey(key);
    if (!path)
        return false;
    const bool opened = canCreate ? CreateKey(*path) : KeyExists(*path);
    if (opened)
        path_ = *path;
    return opened;
}

QString TRegIniFile::CurrentPath() const
{
    return path_.join(u'\\');
}

QString TRegIniFile::Location() const
{
    return LocationOf(path_);
}

std::optional<QStringList> TRegIniFile::ResolveKey(const QString &key) const
{
    const bool fromRoot = key.startsWith(u'\\');
    const QStringList names = key.split(u'\\', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    for (const QString &name : names) {
        if (!IsValidKeyName(name))
            return std::nullopt;
    }
    return (fromRoot ? QStringList() : path_) + names;
}

#ifdef Q_OS_WIN

QString TRegIniFile::LocationOf(const QStringList &path) const
{
    return (QStringList{QStringLiteral("HKEY_CURRENT_USER")} + path).join(u'\\');
}

bool TRegIniFile::KeyExists(const QStringList &path) const
{
    QSettings parent(LocationOf(path.mid(0, path.size() - 1)), QSettings::NativeFormat);
    return parent.childGroups().contains(path.back(), Qt::CaseInsensitive);
}

bool TRegIniFile::CreateKey(const QStringList &path) const
{
    // QSettings opens its key for writing, creating the path, when asked whether it may write.
    QSettings key(LocationOf(path), QSettings::NativeFormat);
    return key.isWritable();
}

#else

QString TRegIniFile::LocationOf(const QStringList &path) const
{
    if (!IsSoftware(path) || path.size() < 2)
        return QString();
    return DirectoryOf(path) + u'.' + RegistryFormat::Extension();
}

bool TRegIniFile::KeyExists(const QStringList &path) const
{
    if (!IsSoftware(path))
        return false;
    const QString location = LocationOf(path);
    return QFileInfo(DirectoryOf(path)).isDir() ||
           (!location.isEmpty() && QFileInfo(location).isFile());
}

// A key is there once the directory that holds its file is; the file comes with the first write.
bool TRegIniFile::CreateKey(const QStringList &path) const
{
    if (!IsSoftware(path))
        return false;
    const QString location = LocationOf(path);
    const QString directory =
        location.isEmpty() ? ConfigDirectory() : QFileInfo(location).absolutePath();
    return QDir().mkpath(directory);
}

#endif

std::optional<QString> TRegIniFile::ReadText(const QString &section, const QString &ident) const
{
    const QString location = Location();
    const std::optional<QString> key = SettingsKey(section, ident);
    if (location.isEmpty() || !key)
        return std::nullopt;
    const std::optional<QVariant> value = ReadStoredValue(location, *key);
    if (!value)
        return std::nullopt;
    return TextOf(*value, ident);
}

int TRegIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    const std::optional<QString> text = ReadText(section, ident);
    return text ? StrToIntDef(*text, defaultValue) : defaultValue;
}

bool TRegIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

QString TRegIniFile::ReadString(const QString &section, const QString &ident,
                                const QString &defaultValue) const
{
    return ReadText(section, ident).value_or(defaultValue);
}

QStringList TRegIniFile::ReadSubSections(const QString &section) const
{
    const QString location = Location();
    if (location.isEmpty())
        return {};
    if (section.isEmpty())
        return StoredChildGroups(location, QString());
    const std::optional<QString> group = GroupOf(section);
    return group ? StoredChildGroups(location, *group) : QStringList();
}

void TRegIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TRegIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString location = Location();
    if (location.isEmpty() || !GroupOf(section))
        RaiseCreateKey(section);
    const std::optional<QString> key = SettingsKey(section, ident);
    if (!key)
        RaiseSetData(ident);
    PendingWrite write{section, *key, ident, value};
    if (pending_) {
        pending_->push_back(std::move(write));
        return;
    }
    WriteValues(location, {std::move(write)});
}

// The error the first collected change raises: before anything is written (the store cannot be
// written to) or after (the store was not replaced).
void TRegIniFile::RaiseFailure(const PendingWrite &first, bool beforeWriting)
{
    if (first.erase)
        RaiseDeleteKey(first.section);
    if (beforeWriting)
        RaiseCreateKey(first.section);
    RaiseSetData(first.ident);
}

void TRegIniFile::EraseSection(const QString &section)
{
    const QString location = Location();
    const std::optional<QString> group = GroupOf(section);
    if (location.isEmpty() || !group)
        RaiseDeleteKey(section);
    PendingWrite erase{section, *group, QString(), QString(), true};
    if (pending_) {
        pending_->push_back(std::move(erase));
        return;
    }
    WriteValues(location, {std::move(erase)});
}

void TRegIniFile::BeginUpdate()
{
    if (!pending_)
        pending_.emplace();
}

void TRegIniFile::EndUpdate()
{
    if (!pending_)
        return;
    const std::vector<PendingWrite> writes = std::move(*pending_);
    pending_.reset();
    if (!writes.empty())
        WriteValues(Location(), writes);
}

#ifdef Q_OS_WIN

void TRegIniFile::WriteValues(const QString &location, const std::vector<PendingWrite> &writes)
{
    // Known limit: QSettings' native format decodes a text value that starts with "@" (such as
    // "@Variant(...)"), so such a text does not come back as written there.
    QSettings settings(location, QSettings::NativeFormat);
    if (!settings.isWritable())
        RaiseFailure(writes.front(), true);
    for (const PendingWrite &write : writes) {
        if (write.erase)
            settings.remove(write.key);
        else
            settings.setValue(write.key, write.value);
    }
    settings.sync();
    if (settings.status() != QSettings::NoError)
        RaiseFailure(writes.front(), false);
}

#else

namespace {

// How long a write waits for another program's write to the same store to end.
constexpr int kLockWaitMs = 5000;

// The store file can be written when it is a writable file, or when it is missing and its
// directory is there (made when needed) and writable.
bool CanWriteStoreFile(const QString &location)
{
    const QFileInfo file(location);
    if (file.exists() || file.isSymLink())
        return file.isFile() && file.isWritable();
    const QString directory = file.absolutePath();
    return QDir().mkpath(directory) && QFileInfo(directory).isWritable();
}

// The values of the store file with the order they stand in; an empty store when the file is
// missing. Nothing when it is there but cannot be read, or is not a store of ours and could not
// be set aside.
std::optional<std::pair<QSettings::SettingsMap, QStringList>> ReadForRewrite(const QString &location)
{
    std::pair<QSettings::SettingsMap, QStringList> stored;
    QFile file(location);
    if (!file.exists())
        return stored;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    file.close();
    if (bytes.isEmpty() || RegistryFormat::Parse(bytes, stored.first, stored.second))
        return stored;
    // Not a store of ours: it is kept, byte for byte, under another name, and the store starts
    // afresh (otherwise every write would fail and the main window could never be closed).
    const QString setAside = RegistryFormat::SetAsideName(location);
    QFile::remove(setAside);
    if (!QFile::rename(location, setAside))
        return std::nullopt;
    return std::pair<QSettings::SettingsMap, QStringList>();
}

// Takes the group's values and those of the groups below it out of the store; true when there
// were any.
bool EraseGroup(const QString &group, QSettings::SettingsMap &values, QStringList &order)
{
    const QString prefix = group + u'/';
    bool erased = false;
    for (auto it = values.lowerBound(prefix); it != values.end() && it.key().startsWith(prefix);) {
        order.removeOne(it.key());
        it = values.erase(it);
        erased = true;
    }
    return erased;
}

} // namespace

void TRegIniFile::WriteValues(const QString &location, const std::vector<PendingWrite> &writes)
{
    if (location.isEmpty() || !CanWriteStoreFile(location))
        RaiseFailure(writes.front(), true);
    // Another program writing the same store at the same moment goes first or second, never
    // between a read and a replacement. A lock that cannot be made at all (a full disk) keeps
    // nothing from the write: the replacement itself is atomic.
    QLockFile lock(location + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError)
        RaiseFailure(writes.front(), false);
    std::optional<std::pair<QSettings::SettingsMap, QStringList>> stored = ReadForRewrite(location);
    if (!stored)
        RaiseFailure(writes.front(), false);
    auto &[values, order] = *stored;
    bool changed = false;
    for (const PendingWrite &write : writes) {
        if (write.erase) {
            changed = EraseGroup(write.key, values, order) || changed;
            continue;
        }
        // A new value stands after the others, as a registry keeps them in the order made.
        if (!values.contains(write.key))
            order.append(write.key);
        values.insert(write.key, write.value);
        changed = true;
    }
    // Erasing what is not there leaves the file as it was, byte for byte.
    if (!changed)
        return;
    QByteArray bytes;
    if (!RegistryFormat::Serialize(values, bytes, order) || !SaveSettingsFile(location, bytes))
        RaiseFailure(writes.front(), false);
}

#endif
