// Feeds server bytes to the SMTP reply parser in pieces the input chooses, checks that the pieces
// do not change the outcome, and reads every reply as an EHLO answer. Also round-trips the
// DATA encoder: undoing the dot-stuffing gives the message back with CRLF line ends.
#include "mail/smtp/SmtpCapabilities.h"
#include "mail/smtp/SmtpDataEncoder.h"
#include "mail/smtp/SmtpResponseParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    QList<Mail::SmtpReply> replies;
    bool error = false;
};

Outcome parseInPieces(const QByteArray &input, int piece)
{
    Mail::SmtpResponseParser parser;
    Outcome outcome;
    for (int at = 0; at < input.size(); at += piece) {
        parser.feed(input.mid(at, piece));
        while (parser.hasReply())
            outcome.replies.append(parser.takeReply());
    }
    outcome.error = parser.hasError();
    return outcome;
}

bool sameReplies(const Outcome &a, const Outcome &b)
{
    if (a.error != b.error || a.replies.size() != b.replies.size())
        return false;
    for (int i = 0; i < a.replies.size(); ++i) {
        const Mail::SmtpReply &x = a.replies.at(i);
        const Mail::SmtpReply &y = b.replies.at(i);
        if (x.code != y.code || x.lines != y.lines || x.enhancedStatus != y.enhancedStatus)
            return false;
    }
    return true;
}

QByteArray unstuffed(const QByteArray &wire)
{
    // wire ends in ".\r\n"; every line starting with '.' had one added.
    QByteArray body = wire.left(wire.size() - 3);
    QByteArray out;
    for (const QByteArray &line : body.split('\n')) {
        if (line.startsWith('.'))
            out += line.mid(1);
        else
            out += line;
        out += '\n';
    }
    out.chop(1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));

    const Outcome whole = parseInPieces(input, qMax(1, int(input.size())));
    const Outcome pieces = parseInPieces(input, piece);
    if (!sameReplies(whole, pieces))
        abort();
    for (const Mail::SmtpReply &reply : whole.replies) {
        if (reply.lines.size() > Mail::SmtpResponseParser::kMaxReplyLines)
            abort();
        const Mail::SmtpCapabilities caps = Mail::SmtpCapabilities::fromEhloReply(reply);
        (void)caps.fits(input.size());
        (void)reply.serverText();
    }

    const QByteArray wire = Mail::SmtpDataEncoder::encode(input);
    if (!wire.endsWith("\r\n.\r\n") && wire != ".\r\n")
        abort();
    if (wire.contains("\r\n.\r\n") && wire.indexOf("\r\n.\r\n") != wire.size() - 5)
        abort();
    QByteArray crlf = input;
    crlf.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    if (!crlf.isEmpty() && !crlf.endsWith("\r\n"))
        crlf += "\r\n";
    if (unstuffed(wire) != crlf || Mail::SmtpDataEncoder::wireSize(input) != crlf.size())
        abort();
    return 0;
}
