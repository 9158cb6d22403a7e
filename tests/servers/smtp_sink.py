#!/usr/bin/python3
"""SMTP sink for the tests (Debian python3-aiosmtpd 1.4).

Accepts mail only after AUTH PLAIN/LOGIN. The plain port requires STARTTLS before AUTH (unless
--plain-auth or --no-tls); the SMTPS port is TLS from the first byte. Each accepted message is
written durably (fsync, then rename) to DIR/smtp-out/NNNNNN.eml with NNNNNN.json holding
{mail_from, rcpt_tos, auth, tls}."""
import argparse, asyncio, itertools, json, os, re, signal, ssl, warnings
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ap = argparse.ArgumentParser()
for a in ("--dir", "--host", "--user", "--password", "--cert", "--key"):
    ap.add_argument(a, required=True)
ap.add_argument("--smtp-port", type=int, required=True)
ap.add_argument("--smtps-port", type=int, default=0)
ap.add_argument("--plain-auth", action="store_true", help="plain port: AUTH allowed without STARTTLS")
ap.add_argument("--no-tls", action="store_true", help="no STARTTLS, no SMTPS; AUTH in clear")
ap.add_argument("--reject", default="", help="comma-separated recipients refused with 550")
ap.add_argument("--size", type=int, default=None, help="announce SIZE and refuse bigger messages")
ap.add_argument("--hold", type=int, default=0, help="the reply to this message waits for --release")
ap.add_argument("--release", default="", help="file whose existence lets a held reply go")
args = ap.parse_args()
# on the SMTPS listener TLS is there from the first byte, so AUTH without STARTTLS is fine
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
warnings.filterwarnings("ignore", message="auth_required == True but auth_require_tls == False")

out = os.path.join(args.dir, "smtp-out")
os.makedirs(out, exist_ok=True)
taken = [int(m.group(1)) for m in (re.match(r"(\d{6})\.eml$", f) for f in os.listdir(out)) if m]
seq = itertools.count(max(taken, default=0) + 1)
rejected = {a.strip().lower() for a in args.reject.split(",") if a.strip()}


def write_durably(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.rename(path + ".tmp", path)


class Sink:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in rejected:
            return f"550 5.1.1 <{address}>: Recipient address rejected: no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        n = next(seq)
        base = os.path.join(out, f"{n:06d}")
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        tls = session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None
        meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "auth": login, "tls": tls}
        # the message first: a reader that sees the .json may rely on the .eml being complete
        write_durably(base + ".eml", envelope.original_content)
        write_durably(base + ".json", json.dumps(meta).encode())
        if n == args.hold:
            # accepted and on disk, the client still waiting for the word: the moment a crash
            # leaves the client unsure whether the message went
            while not os.path.exists(args.release):
                await asyncio.sleep(0.05)
        return f"250 OK queued as {n:06d}"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == args.user.encode()
          and auth_data.password == args.password.encode())
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


def tls_context():
    c = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    c.load_cert_chain(args.cert, args.key)
    return c


async def main():
    loop = asyncio.get_running_loop()
    common = dict(hostname="localhost", authenticator=authenticator, auth_required=True,
                  data_size_limit=args.size)
    if args.no_tls:
        plain = dict(tls_context=None, require_starttls=False, auth_require_tls=False)
    elif args.plain_auth:
        plain = dict(tls_context=tls_context(), require_starttls=False, auth_require_tls=False)
    else:
        plain = dict(tls_context=tls_context(), require_starttls=True)
    servers = [await loop.create_server(lambda: SMTP(Sink(), **plain, **common), args.host, args.smtp_port)]
    if not args.no_tls and args.smtps_port:
        servers.append(await loop.create_server(lambda: SMTP(Sink(), auth_require_tls=False, **common),
                                                args.host, args.smtps_port, ssl=tls_context()))
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    print(f"smtp on {args.smtp_port}, smtps on {args.smtps_port}", flush=True)
    await stop.wait()
    for s in servers:
        s.close()
    # every accepted message is already on disk; waiting for idle sessions only slows the tests
    os._exit(0)

asyncio.run(main())
