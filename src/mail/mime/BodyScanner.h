#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace Mail {

class HeaderDecoder;

// A light walk over a message's MIME structure for the summary: it finds part boundaries
// itself, counts attachments and decodes only the start of the readable text, by the same
// rules (PartRules) as the full parse.
class BodyScanner
{
public:
    BodyScanner(const HeaderDecoder &decoder, int previewLength);

    // entity: a whole message (header and body).
    void scan(QByteArrayView entity);

    int attachments() const { return m_attachments; }
    // The readable text's start, blanks collapsed, at most previewLength characters.
    QString preview() const;

    // The parts of a multipart body between its boundary lines; views into body.
    static QList<QByteArrayView> splitParts(QByteArrayView body, QByteArrayView boundary);

private:
    void scanEntity(QByteArrayView entity, int depth, bool wantText);
    void scanMultipart(QByteArrayView body, QByteArrayView boundary, bool alternative,
                       int depth, bool wantText);
    int chooseAlternative(const QList<QByteArrayView> &parts) const;
    void readText(QByteArrayView body, QByteArrayView transferEncoding, bool html,
                  const QByteArray &charset);
    bool previewFull() const { return m_collapsed.size() >= m_previewLength; }

    const HeaderDecoder &m_decoder;
    int m_previewLength;
    int m_attachments = 0;
    QString m_collapsed;
};

} // namespace Mail
