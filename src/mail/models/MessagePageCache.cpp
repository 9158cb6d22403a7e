/*
 * Keeps pages of message rows in a hash keyed by page number. Each page is stamped with a rising
 * counter when it is inserted and on every find. When a new page would go past the limit, the page
 * with the smallest stamp is erased first. peek, locate and rowAt leave the stamps as they are.
 */
#include "mail/models/MessagePageCache.h"

namespace Mail {

MessagePageCache::MessagePageCache(int maxPages)
    : m_maxPages(qMax(2, maxPages))
{}

const MessagePageCache::Page *MessagePageCache::find(int page)
{
    const auto it = m_pages.find(page);
    if (it == m_pages.end())
        return nullptr;
    // Only find refreshes the stamp, so reading through peek never protects a page from eviction.
    it->lastUse = ++m_clock;
    return &it->rows;
}

const MessagePageCache::Page *MessagePageCache::peek(int page) const
{
    const auto it = m_pages.constFind(page);
    return it == m_pages.constEnd() ? nullptr : &it->rows;
}

void MessagePageCache::insert(int page, Page rows)
{
    // Replacing a page that is already cached never evicts. Only a new key at capacity drops one:
    // with 32 pages held, inserting page 40 first erases the oldest.
    if (!m_pages.contains(page) && m_pages.size() >= m_maxPages)
        dropLeastRecentlyUsed();
    m_pages.insert(page, Entry{std::move(rows), ++m_clock});
}

void MessagePageCache::clear()
{
    m_pages.clear();
}

std::pair<int, int> MessagePageCache::locate(qint64 id) const
{
    // This scans every cached row, one page after another, in the hash's own order.
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        const Page &rows = it->rows;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id == id)
                return {it.key(), i};
        }
    }
    return {-1, -1};
}

MessageRow *MessagePageCache::rowAt(int page, int index)
{
    const auto it = m_pages.find(page);
    if (it == m_pages.end() || index < 0 || index >= it->rows.size())
        return nullptr;
    return &it->rows[index];
}

void MessagePageCache::dropLeastRecentlyUsed()
{
    // On an empty hash the loop does nothing and the end check skips the erase.
    auto oldest = m_pages.begin();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    }
    if (oldest != m_pages.end())
        m_pages.erase(oldest);
}

} // namespace Mail
