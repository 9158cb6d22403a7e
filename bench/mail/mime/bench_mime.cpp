// bench_mime [catalogue.mo ...]: measures the incoming-message code side by side with peers.
//  1. Charset guess: samples of Russian text (from gettext catalogues, by default two that the
//     letter-pair table was not made from) encoded in KOI8-R, windows-1251 and IBM866; the share
//     guessed right at 24 and 100 letters, and the time per guess.
//  2. Summary for the index: ~5 KB messages per second, one thread and two, against GMime's
//     own parse of the same messages (a lower bound for any summary built on its tree).
//  3. Full parse for display of a 100 KB message: milliseconds each.
#include "mail/mime/CharsetGuesser.h"
#include "mail/mime/GMimeObjectPtr.h"
#include "mail/mime/MessageParser.h"
#include "mail/mime/MessageSummary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Translations (UTF-8) from a gettext .mo file.
QStringList catalogueTexts(const QString &path)
{
    // Reads a gettext .mo file. The magic word is at offset 0, the string count at 8 and the
    // translation table offset at 16. Each table entry is 8 bytes, a length followed by an offset.
    // Returns an empty list when the file cannot be opened or its magic does not match.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // Returns 0 for a read past the end of the data. A truncated header therefore yields no
    // entries instead of reading outside the buffer.
    const auto word = [&](qsizetype at) -> quint32 {
        if (at + 4 > data.size())
            return 0;
        quint32 value;
        memcpy(&value, data.constData() + at, 4);
        return value;
    };
    if (word(0) != 0x950412de)
        return {};
    const quint32 count = word(8);
    const quint32 translations = word(16);
    QStringList texts;
    for (quint32 i = 0; i < count; ++i) {
        // Entry i is found at translations + 8 * i. For example, with the table at 100, entry 2
        // has its length at 116 and its offset at 120.
        const quint32 length = word(translations + i * 8);
        const quint32 offset = word(translations + i * 8 + 4);
        // Entries whose text would run past the end of the file are skipped.
        if (qsizetype(offset) + length <= data.size())
            texts.append(QString::fromUtf8(data.constData() + offset, length));
    }
    return texts;
}

// Both cases of а–я are tested, plus ё and Ё, which lie outside those two contiguous ranges.
bool isRussianLetter(QChar c)
{
    return (c >= QChar(0x0430) && c <= QChar(0x044F)) || (c >= QChar(0x0410) && c <= QChar(0x042F))
        || c == QChar(0x0451) || c == QChar(0x0401);
}

// Pieces of the text holding exactly `letters` Russian letters, cut at letter boundaries.
QStringList samples(const QString &text, int letters, int wanted)
{
    // Each piece runs until it has counted `letters` Russian letters, keeping the spaces and
    // punctuation between them. The next piece starts 37 characters after this one ends. The loop
    // stops once `wanted` pieces are cut or the text has too few letters left.
    QStringList out;
    qsizetype start = 0;
    while (out.size() < wanted && start < text.size()) {
        int seen = 0;
        qsizetype end = start;
        while (end < text.size() && seen < letters)
            seen += isRussianLetter(text.at(end++));
        if (seen < letters)
            break;
        out.append(text.mid(start, end - start));
        start = end + 37; // skip a little so that samples differ in where they start
    }
    return out;
}

void benchGuess(const QStringList &paths)
{
    // Joins every translation that holds at least one Russian letter, separated by spaces.
    QString text;
    for (const QString &path : paths) {
        for (const QString &entry : catalogueTexts(path)) {
            if (std::any_of(entry.begin(), entry.end(), isRussianLetter))
                text += entry + QLatin1Char(' ');
        }
    }
    if (text.isEmpty()) {
        std::printf("guess: no Russian text found in the catalogues given\n");
        return;
    }
    const char *charsets[] = {"KOI8-R", "windows-1251", "IBM866"};
    // Lengths of 12, 24 and 100 letters. Each takes up to 600 pieces, and each piece is encoded in
    // all three charsets, for at most 1800 guesses per length.
    for (const int letters : {12, 24, 100}) {
        const QStringList cuts = samples(text, letters, 600);
        int right = 0;
        int total = 0;
        qint64 nanoseconds = 0;
        QElapsedTimer timer;
        for (const char *charset : charsets) {
            QStringEncoder encoder(charset);
            for (const QString &cut : cuts) {
                const QByteArray bytes = encoder.encode(cut);
                // Only the guess is timed. Encoding the sample is left outside the timer.
                timer.start();
                const QByteArray guessed = Mail::CharsetGuesser::guess(bytes);
                nanoseconds += timer.nsecsElapsed();
                // A guess counts as right only when its name matches the charset name byte for
                // byte.
                right += guessed == charset;
                ++total;
            }
        }
        std::printf("guess at %3d letters: %5.1f %% right of %d samples, %.2f us each\n", letters,
                    100.0 * right / qMax(total, 1), total, nanoseconds / 1000.0 / qMax(total, 1));
    }
}

// Kind 0 is a UTF-8 body in base64, cut to 3600 bytes before encoding. Kind 1 is KOI8-R in
// quoted-printable, cut to 4800 bytes. Any other kind is multipart/mixed holding plain and HTML
// alternatives plus a base64 attachment. The serial goes into the Subject and Message-ID so that
// the messages differ.
QByteArray sampleMessage(int kind, int serial)
{
    const QString paragraph = QStringLiteral(
        "Добрый день, коллеги! Напоминаю, что в пятницу мы сдаём квартальный отчёт. "
        "Прошу прислать ваши данные до четверга, а замечания к прошлому отчёту учесть. ");
    QString body;
    while (body.size() < 2400)
        body += paragraph;
    QByteArray head = "Return-Path: <ivan@example.ru>\r\nReceived: from mx.example.ru by mail.example.ru; Tue, 12 Mar 2024 15:04:05 +0300\r\n"
                      "From: =?utf-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@example.ru>\r\nTo: team@example.ru\r\n"
                      "Subject: =?koi8-r?B?8M/E09vJ18HF1Q==?= =?koi8-r?B?0MnT2M3P?= " + QByteArray::number(serial) + "\r\n"
                      "Date: Tue, 12 Mar 2024 15:04:05 +0300\r\nMessage-ID: <" + QByteArray::number(serial) + "@example.ru>\r\n"
                      "MIME-Version: 1.0\r\n";
    if (kind == 0)
        return head + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + body.toUtf8().left(3600).toBase64(QByteArray::Base64Encoding) + "\r\n";
    if (kind == 1) {
        QByteArray qp;
        const QByteArray koi8 = QStringEncoder("KOI8-R").encode(body);
        for (const char c : koi8)
            qp += (static_cast<unsigned char>(c) >= 0x80 ? "=" + QByteArray(1, c).toHex().toUpper() : QByteArray(1, c));
        return head + "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + qp.left(4800) + "\r\n";
    }
    return head + "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                  "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body.left(800).toUtf8() + "\r\n--a\r\n"
                  "Content-Type: text/html; charset=utf-8\r\n\r\n<p>" + body.left(800).toUtf8() + "</p>\r\n--a--\r\n"
                  "--m\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + QByteArray(600, 'x').toBase64() + "\r\n--m--\r\n";
}

// Deals messages out round-robin: thread t takes t, t + threads and so on, so with two threads one
// takes the even indexes and the other the odd. The rate is messages per wall second, including
// thread start-up and join.
double rate(const QList<QByteArray> &messages, int threads, void (*work)(const QByteArray &))
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (qsizetype i = t; i < messages.size(); i += threads)
                work(messages.at(i));
        });
    }
    for (std::thread &thread : pool)
        thread.join();
    return messages.size() / (timer.nsecsElapsed() / 1e9);
}

// Adapts summarizeMessage to the plain function pointer that rate takes, discarding the summary.
void summarize(const QByteArray &raw)
{
    Mail::summarizeMessage(raw);
}

// Builds the GMime message tree. The three holders release it when the function returns, in
// reverse order of construction, so the message goes first and the stream last.
void gmimeParse(const QByteArray &raw)
{
    Mail::GMimeObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    Mail::GMimeObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Mail::GMimeObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
}

void benchSummary()
{
    // GMime is initialized once, before either measured function runs on any thread.
    Mail::ensureGMimeInitialized();
    QList<QByteArray> messages;
    qint64 bytes = 0;
    // 30,000 messages, with the three kinds in equal thirds.
    for (int i = 0; i < 30000; ++i) {
        messages.append(sampleMessage(i % 3, i));
        bytes += messages.last().size();
    }
    std::printf("summary: %lld messages, %.1f KB average\n", static_cast<long long>(messages.size()),
                bytes / 1024.0 / messages.size());
    for (const int threads : {1, 2}) {
        // Both rates use the same message list and thread count, so the ratio compares like with
        // like.
        const double ours = rate(messages, threads, summarize);
        const double peer = rate(messages, threads, gmimeParse);
        std::printf("summary, %d thread(s): %8.0f msg/s; GMime parse alone %8.0f msg/s; ratio %.2f\n",
                    threads, ours, peer, ours / peer);
    }
}

void benchFullParse()
{
    QByteArray raw = sampleMessage(2, 1);
    const QByteArray text = QStringLiteral("Строка письма для чтения, довольно обычная по длине.\r\n").toUtf8().repeated(1100);
    // Puts a long plain-text part of 1,100 repeated lines just before the closing boundary of the
    // alternative part.
    raw.replace("--a--", "--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n--a--");
    raw.replace("--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n", "--a\r\nContent-Type: text/x-skip\r\n\r\n");
    // An HTML-only message of 2,500 repeated paragraphs, with no multipart structure around it.
    const QByteArray html = "<html><body>" + QStringLiteral("<p>Абзац <b>текста</b> &laquo;письма&raquo;</p>\n").toUtf8().repeated(2500) + "</body></html>";
    const QByteArray htmlOnly = "From: a@b.ru\r\nSubject: x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html;
    for (const QByteArray &message : {raw, htmlOnly}) {
        constexpr int kRuns = 200;
        QElapsedTimer timer;
        timer.start();
        qsizetype shown = 0;
        // Each message is parsed 200 times. The printed time and character count are averages per
        // parse.
        for (int i = 0; i < kRuns; ++i)
            shown += Mail::parseMessage(message).text.size();
        std::printf("full parse of a %.0f KB message (%s): %.3f ms each (%lld characters shown)\n",
                    message.size() / 1024.0, message.contains("text/html; charset=utf-8\r\n\r\n<html>") ? "HTML only" : "multipart",
                    timer.nsecsElapsed() / 1e6 / kRuns, static_cast<long long>(shown / kRuns));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QString::fromLocal8Bit(argv[i]));
    // With no arguments, two Russian catalogues are used. If they are missing, benchGuess prints
    // that no text was found and moves on to the other benches.
    if (paths.isEmpty())
        paths = {QStringLiteral("/usr/share/locale/ru/LC_MESSAGES/git.mo"),
                 QStringLiteral("/usr/share/locale/ru/LC_MESSAGES/postgres-15.mo")};
    benchGuess(paths);
    benchSummary();
    benchFullParse();
    return 0;
}
