#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace Mail {

// The header block of a message or part, split into fields with their values as written
// (folding kept). Splitting is our own so that nothing is decoded behind our back, and so that
// the summary reads headers without building a MIME tree.
class RawHeaders
{
public:
    struct Field
    {
        QByteArrayView name; // as written, into the parsed bytes
        QByteArrayView value; // into the parsed bytes: valid while they live
    };

    // Parses the header block at the start of bytes, which must outlive the result. Stops at
    // the first empty line; bodyOffset receives where the body starts (bytes.size() if none).
    static RawHeaders parse(QByteArrayView bytes, qsizetype *bodyOffset = nullptr);

    // The first field of that name (case-insensitive), or a null view.
    QByteArrayView value(QByteArrayView name) const;
    // All fields of that name, in order.
    QList<QByteArrayView> values(QByteArrayView name) const;

    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

private:
    // Fields kept: far more than any real message; the rest of an absurd header is skipped.
    static constexpr qsizetype kMaxFields = 4096;
    QList<Field> m_fields;
};

} // namespace Mail
