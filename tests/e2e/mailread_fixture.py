#!/usr/bin/env python3
"""Writes the e2e test's mbox of Russian mail and checks the index against the Maildir.

  mailread_fixture.py mbox PATH [COUNT]   Russian mail in several charsets (COUNT copies of the
                                          set, 1 by default); prints the decoded subjects
  mailread_fixture.py agree DATA MAILBOX  exit 0 when index.sqlite's `messages` view and the
                                          Maildir's cur/+new/ hold the same messages
"""
import base64
import mailbox
import os
import sqlite3
import sys
from email.header import Header
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import formataddr, formatdate

ATTACHMENT_NAME = "Отчёт за март.txt"
ATTACHMENT_DATA = "Итого: 12 345 рублей\n".encode("utf-8")


def dated(message, day, serial):
    message["To"] = "me@example.ru"
    message["Date"] = formatdate(1711900000 + day * 86400 + serial, localtime=False)
    message["Message-ID"] = "<%d.%d@example.ru>" % (day, serial)
    return message


def koi8(serial):
    m = MIMEText("Добрый день! Это письмо в кодировке КОИ-8.", "plain", "koi8-r")
    m["From"] = formataddr(("Иван Петров", "ivan@example.ru"), charset="koi8-r")
    m["Subject"] = Header("Письмо в КОИ-8", "koi8-r")
    return dated(m, 1, serial)


def cp1251_with_attachment(serial):
    m = MIMEMultipart()
    m.attach(MIMEText("Смета в приложении, посмотрите, пожалуйста.", "plain", "windows-1251"))
    part = MIMEApplication(ATTACHMENT_DATA, "octet-stream")
    part.add_header("Content-Disposition", "attachment", filename=("utf-8", "", ATTACHMENT_NAME))
    m.attach(part)
    m["From"] = formataddr(("Мария Сидорова", "maria@example.ru"), charset="windows-1251")
    m["Subject"] = Header("Смета на ремонт", "windows-1251")
    return dated(m, 2, serial)


def utf8(serial):
    m = MIMEText("Привет! Ёлки, щука и объявление в UTF-8.", "plain", "utf-8")
    m["From"] = formataddr(("Пётр", "petr@example.ru"), charset="utf-8")
    m["Subject"] = Header("Привет из UTF-8", "utf-8")
    return dated(m, 3, serial)


def unlabelled_cp1251(serial):
    body = ("Съешь же ещё этих мягких французских булок, да выпей чаю. "
            "В этом письме кодировка не указана.").encode("cp1251")
    head = ("From: anon@example.ru\nTo: me@example.ru\nSubject: Unlabelled\n"
            "Date: %s\nMessage-ID: <4.%d@example.ru>\nMIME-Version: 1.0\n"
            "Content-Type: text/plain\nContent-Transfer-Encoding: 8bit\n\n"
            % (formatdate(1711900000 + 4 * 86400 + serial), serial))
    return head.encode("ascii") + body + b"\n"


SPLIT_SUBJECT = "Разбитое слово в теме"


def split_word_subject(serial):
    # Two encoded words whose bytes split a character: the first ends inside "з".
    raw = SPLIT_SUBJECT.encode("utf-8")
    cut = 5
    words = " ".join("=?UTF-8?B?%s?=" % base64.b64encode(part).decode("ascii")
                     for part in (raw[:cut], raw[cut:]))
    head = ("From: =?UTF-8?B?%s?= <olga@example.ru>\nTo: me@example.ru\nSubject: %s\n"
            "Date: %s\nMessage-ID: <5.%d@example.ru>\nMIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
            % (base64.b64encode("Ольга".encode()).decode(), words,
               formatdate(1711900000 + 5 * 86400 + serial), serial))
    return head.encode("ascii") + "Тема этого письма пришла разрезанной.\n".encode() + b"\n"


SUBJECTS = ["Письмо в КОИ-8", "Смета на ремонт", "Привет из UTF-8", "Unlabelled", SPLIT_SUBJECT]


def write_mbox(path, copies):
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path)
    box.lock()
    for serial in range(copies):
        for make in (koi8, cp1251_with_attachment, utf8, unlabelled_cp1251, split_word_subject):
            message = make(serial)
            box.add(message if isinstance(message, bytes) else message.as_bytes())
    box.flush()
    box.unlock()
    print("\n".join(SUBJECTS))


def agree(data, number):
    root = os.path.join(data, "Mail", number)
    on_disk = set()
    for sub in ("cur", "new"):
        for name in os.listdir(os.path.join(root, sub)):
            on_disk.add((sub, name.split(":2,")[0]))
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(data, "Mail", "index.sqlite"), uri=True)
    rows = db.execute("SELECT subdir, file FROM messages WHERE mailbox = ? AND folder = ''",
                      (int(number),)).fetchall()
    in_index = set(rows)
    if len(rows) != len(in_index):
        print("index has duplicate rows: %d rows, %d distinct" % (len(rows), len(in_index)))
        return 1
    if on_disk != in_index:
        print("disk %d, index %d, only on disk %d, only in index %d" % (
            len(on_disk), len(in_index), len(on_disk - in_index), len(in_index - on_disk)))
        return 1
    print("agree: %d messages" % len(on_disk))
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "mbox":
        write_mbox(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif sys.argv[1] == "agree":
        sys.exit(agree(sys.argv[2], sys.argv[3]))
    elif sys.argv[1] == "subjects":
        db = sqlite3.connect("file:%s?mode=ro" % sys.argv[2], uri=True)
        for (subject,) in db.execute("SELECT subject FROM messages ORDER BY date"):
            print(subject)
