#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <deque>

namespace Mail {

// One POP3 server response.
struct Pop3Response {
    enum class Status { Ok, Err, Continuation };
    Status status = Status::Ok;
    QByteArray text;     // the status line after "+OK "/"-ERR "/"+ ", without the line end
    QByteArray code;     // RFC 2449 response code without brackets ("AUTH", "IN-USE"), or empty
    QByteArray body;     // multi-line responses: the dot-unstuffed lines with their CRLF

    bool isOk() const { return status == Status::Ok; }
};

// What a server's CAPA says (RFC 2449).
struct Pop3Capabilities {
    QSet<QByteArray> names;           // upper-case capability names ("UIDL", "PIPELINING", ...)
    QList<QByteArray> saslMechanisms; // from "SASL PLAIN LOGIN", upper-case

    bool has(const QByteArray &name) const { return names.contains(name); }
};

// A pure POP3 response parser: bytes in, responses out, no socket. The caller tells it, in
// command order, what each response will look like (expect()); with pipelining several are
// outstanding. Line and message sizes are bounded; once it reports an error it stays failed.
class Pop3Parser {
public:
    enum class Kind { SingleLine, MultiLine };
    enum class Error { None, LineTooLong, MessageTooLarge, UnexpectedData, BadStatusLine };

    static constexpr int DefaultMaxLineLength = 64 * 1024;
    static constexpr qint64 DefaultMaxMessageSize = 64ll * 1024 * 1024;

    explicit Pop3Parser(int maxLineLength = DefaultMaxLineLength,
                        qint64 maxMessageSize = DefaultMaxMessageSize);

    // Announces the response to the next command (or to the greeting).
    void expect(Kind kind);
    int outstanding() const { return int(m_expected.size()); }

    // Feeds received bytes; complete responses become available through takeResponse().
    void feed(const char *data, qint64 size);
    void feed(const QByteArray &data) { feed(data.constData(), data.size()); }

    bool hasResponse() const { return !m_responses.empty(); }
    Pop3Response takeResponse();

    Error error() const { return m_error; }
    bool failed() const { return m_error != Error::None; }
    // The bytes of the multi-line body being received so far (for progress).
    qint64 partialBodySize() const { return m_current.body.size(); }

    // Forgets everything buffered and expected (after STLS the session starts over).
    void reset();

    // Helpers for multi-line bodies. They return false on malformed content.
    static bool parseCapabilities(const QByteArray &body, Pop3Capabilities *capabilities);
    // "n uidl" lines (UIDL); UIDLs are 1..70 printable characters.
    static bool parseUidlList(const QByteArray &body, QVector<QPair<int, QByteArray>> *list);
    // "n size" lines (LIST).
    static bool parseSizeList(const QByteArray &body, QVector<QPair<int, qint64>> *list);

private:
    void processLine(const char *line, int length);  // without the line end
    bool parseStatusLine(const char *line, int length);
    void finishResponse();
    void setError(Error error);

    std::deque<Kind> m_expected;
    std::deque<Pop3Response> m_responses;
    QByteArray m_partial;        // the incomplete line so far
    Pop3Response m_current;
    bool m_inBody = false;
    Error m_error = Error::None;
    int m_maxLineLength;
    qint64 m_maxMessageSize;
};

} // namespace Mail
