#pragma once

#include "platform/core/Exception.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The per-user registry wrapper: keys below the user's root, each presenting its subkeys as
// sections of named text values. Every read and write opens the store afresh and closes it again,
// so an object holds nothing open and several objects (or programs) can use the store at once.
//
// On Windows the store is HKEY_CURRENT_USER itself (QSettings' native format). Elsewhere the key
// Software\A\B lives in the file <generic config location>/A/B.reg (RegistryFormat), its
// sections as groups; the user's root and "Software" alone hold no values there.
//
// Errors are ERegistryException: "Invalid data type for '%s'" (a value that is not text),
// "Failed to get data for '%s'" (a value whose data cannot be read), "Failed to create key %s"
// (a section that cannot be written to; raised before anything is written),
// "Failed to set data for '%s'" (a write that did not reach the store) and "Failed to delete key
// %s" (a section that could not be erased). A settings file that is
// there but cannot be read is never written over, so that its values are not lost: every write to
// it fails until it is mended or removed. One that can be read but is not a store of ours is kept
// under another name at the first write, and the store starts afresh.
class TRegIniFile
{
public:
    // Opens the key path (usually "Software") below the user's root, creating what is missing.
    explicit TRegIniFile(const QString &keyPath);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile &) = delete;
    TRegIniFile &operator=(const TRegIniFile &) = delete;

    // Opens key below the current key (below the root when it starts with "\"); subkeys are
    // separated by "\". With canCreate, missing keys are created. On failure the current key
    // stays as it was and the result is false.
    bool OpenKey(const QString &key, bool canCreate);
    // The current key, "Software\Ombrelix\Mailer" for instance; empty at the root.
    QString CurrentPath() const;
    // Where the current key's values are kept: a file, or a registry path on Windows. Empty where
    // the current key can hold no values.
    QString Location() const;

    // A missing section or value gives the default; a text that is not an integer as well.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    // The integer read with 1 or 0 as the default, compared with 0.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const;
    // The names of the sections directly below section (a "\"-separated path below the current
    // key), sorted; the current key's own sections when section is empty. Nothing when the
    // section is missing or the store cannot be read.
    QStringList ReadSubSections(const QString &section) const;

    // Each write creates the section when it is missing and is on disk when it returns; between
    // BeginUpdate and EndUpdate, writes are only collected.
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);
    void WriteString(const QString &section, const QString &ident, const QString &value);

    // Removes the section with its values and every section below it, on disk when it returns
    // (or collected between BeginUpdate and EndUpdate, in order with the writes). A missing
    // section is nothing to do; a store that cannot be written raises "Failed to delete key".
    void EraseSection(const QString &section);

    // Collects the writes that follow, so that EndUpdate puts them into the store together, as
    // one replacement of its file: a reader, or a program killed meanwhile, sees all of them or
    // none. When that replacement fails, EndUpdate raises the error the first collected value
    // would have raised, and the store keeps its previous values whole. Writes collected when
    // the object is released without EndUpdate (an error on the way) are dropped.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return pending_.has_value(); }

private:
    struct PendingWrite
    {
        QString section;
        QString key;
        QString ident;
        QString value;
        bool erase = false;   // key is then the section's group, ident empty
    };

    std::optional<QStringList> ResolveKey(const QString &key) const;
    bool KeyExists(const QStringList &path) const;
    bool CreateKey(const QStringList &path) const;
    QString LocationOf(const QStringList &path) const;
    // Puts the values into the store at location in one replacement; raises as described above.
    static void WriteValues(const QString &location, const std::vector<PendingWrite> &writes);
    [[noreturn]] static void RaiseFailure(const PendingWrite &first, bool beforeWriting);
    std::optional<QString> ReadText(const QString &section, const QString &ident) const;

    QStringList path_;
    std::optional<std::vector<PendingWrite>> pending_;
};
