#!/usr/bin/python3
"""TCP relay on 127.0.0.1 to a server's port that stops a transfer at a chosen byte, so that a
test can kill the server while a client holds part of a message.

Usage: hold_proxy.py TARGET_PORT HOLD_AFTER_BYTES MARKER_FILE
Prints its port on stdout, then relays until killed (ten minutes at most). On the first
connection, once HOLD_AFTER_BYTES of the server's bytes have reached the client, nothing more
of the server's goes to it (the rest is read and dropped) and MARKER_FILE is created; when the
server's side ends, the client's is closed. Later connections are relayed whole. Bytes are
counted as they go, TLS records included: the cut falls where it falls in a TLS stream too.
"""
import asyncio
import sys

TARGET = int(sys.argv[1])
HOLD_AFTER = int(sys.argv[2])
MARKER = sys.argv[3]
connections = 0


async def relay(reader, writer, limit=None):
    """Copies reader to writer; with a limit, only that many bytes, then drops the rest."""
    passed = 0
    try:
        while True:
            data = await reader.read(64 * 1024)
            if not data:
                break
            if limit is not None and passed + len(data) >= limit:
                if passed < limit:
                    writer.write(data[:limit - passed])
                    await writer.drain()
                    passed = limit
                    open(MARKER, "w").close()
                continue
            passed += len(data)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    try:
        writer.close()
    except (ConnectionError, OSError):
        pass


async def handle(client_reader, client_writer):
    global connections
    connections += 1
    held = connections == 1
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", TARGET)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(relay(client_reader, server_writer),
                         relay(server_reader, client_writer, HOLD_AFTER if held else None))


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await asyncio.wait_for(server.serve_forever(), 600)

try:
    asyncio.run(main())
except asyncio.TimeoutError:
    pass
