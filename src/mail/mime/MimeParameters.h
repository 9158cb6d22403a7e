#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

namespace Mail {

class HeaderDecoder;

// A Content-Type or Content-Disposition value: the leading token and its parameters, decoded
// from RFC 2231 (continuations, charset, percent-encoding) and from RFC 2047 words put in quoted
// values (wrong, but what many mailers send for file names).
class MimeParameters
{
public:
    static MimeParameters parse(QByteArrayView rawValue, const HeaderDecoder &decoder);

    // The token before the first ';', lower-cased ("text/plain", "attachment").
    const QByteArray &token() const { return m_token; }
    // A parameter by its lower-case name, decoded; an empty string when absent.
    QString value(const QByteArray &name) const { return m_values.value(name); }
    bool contains(const QByteArray &name) const { return m_values.contains(name); }
    // A parameter's bytes as written (for charset and boundary, which are ASCII tokens).
    QByteArray rawValue(const QByteArray &name) const { return m_rawValues.value(name); }

private:
    QByteArray m_token;
    QMap<QByteArray, QString> m_values;
    QMap<QByteArray, QByteArray> m_rawValues;
};

} // namespace Mail
