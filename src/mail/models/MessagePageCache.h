#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace Mail {

// What the list keeps of one message.
struct MessageRow
{
    qint64 id = 0;
    QString fromName;
    QString fromAddr;
    QString toText;
    QString subject;
    QString sendError;
    qint64 date = 0;
    qint64 size = 0;
    int attachments = 0;
    bool seen = false;
    bool replied = false;
    bool flagged = false;
    QVariant sortKey; // the order's leading column (sort_from, sort_subject, size...), for keyset reads
};

// Pages of consecutive rows of one folder in one order, the least recently used dropped first,
// so that memory stays bounded however far the user scrolls.
class MessagePageCache
{
public:
    using Page = QVector<MessageRow>;

    explicit MessagePageCache(int maxPages);

    // The cached page, or nullptr; a hit makes the page the most recently used.
    const Page *find(int page);
    const Page *peek(int page) const;
    void insert(int page, Page rows);
    void clear();
    int pageCount() const { return int(m_pages.size()); }

    // The cached row with this message, as (page, index in page); page -1 when not cached.
    std::pair<int, int> locate(qint64 id) const;
    MessageRow *rowAt(int page, int index);

private:
    struct Entry
    {
        Page rows;
        quint64 lastUse = 0;
    };

    void dropLeastRecentlyUsed();

    QHash<int, Entry> m_pages;
    int m_maxPages;
    quint64 m_clock = 0;
};

} // namespace Mail
