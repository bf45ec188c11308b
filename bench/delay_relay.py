#!/usr/bin/python3
"""A link with a round trip, on 127.0.0.1: relays every connection it accepts to a local upstream
port and delivers every byte a fixed delay after it arrived, each way. A new connection's first
request is also held for one round trip after the connection was accepted, as the handshake of a
real TCP connection holds it. Nothing else of a real link (bandwidth, loss, windows) is imitated.

usage: delay_relay.py --upstream PORT [--delay-ms 5] [--lifetime SECONDS] [--idle SECONDS]
Prints "port N" once it listens. It stops by itself after --lifetime seconds, or once it has had no
connection for --idle seconds, whichever comes first.
"""
import argparse
import asyncio
import sys

READ_BYTES = 64 * 1024
# Pieces waiting for their time, per direction; a full queue stops reading from that side.
QUEUED_PIECES = 64
MAX_CONNECTIONS = 256


class Relay:
    def __init__(self, options):
        self.options = options
        self.delay = options.delay_ms / 1000.0
        self.open_connections = 0
        self.last_activity = 0.0

    async def pump(self, reader, writer, hold_until):
        """Copies one direction: each piece leaves `delay` after it arrived, or after `hold_until`
        (the handshake's end, for the first request) when that comes later."""
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue(QUEUED_PIECES)

        async def receive():
            due = 0.0
            while True:
                try:
                    piece = await reader.read(READ_BYTES)
                except ConnectionError:
                    piece = b""
                due = max(due, max(loop.time(), hold_until) + self.delay)
                await queue.put((due, piece))
                if not piece:
                    return

        async def deliver():
            while True:
                due, piece = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not piece:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(piece)
                await writer.drain()

        receiving = asyncio.ensure_future(receive())
        try:
            await deliver()
        finally:
            receiving.cancel()

    async def serve(self, client_reader, client_writer):
        loop = asyncio.get_running_loop()
        self.last_activity = loop.time()
        if self.open_connections >= MAX_CONNECTIONS:
            client_writer.close()
            return
        self.open_connections += 1
        accepted = loop.time()
        upstream_writer = None
        try:
            upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", self.options.upstream)
            # The client's first bytes cannot reach the server before the handshake's round trip.
            handshake_done = accepted + 2 * self.delay
            await asyncio.gather(self.pump(client_reader, upstream_writer, handshake_done),
                                 self.pump(upstream_reader, client_writer, accepted))
        except ConnectionError:
            pass  # either side went away; the other is closed below
        finally:
            for writer in (client_writer, upstream_writer):
                if writer is not None:
                    writer.close()
            self.open_connections -= 1
            self.last_activity = loop.time()

    async def run(self):
        loop = asyncio.get_running_loop()
        server = await asyncio.start_server(self.serve, "127.0.0.1", 0)
        print("port %d" % server.sockets[0].getsockname()[1], flush=True)
        started = self.last_activity = loop.time()
        async with server:
            while True:
                await asyncio.sleep(0.5)
                now = loop.time()
                if now - started > self.options.lifetime:
                    break
                if self.open_connections == 0 and now - self.last_activity > self.options.idle:
                    break


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, default=5.0)
    parser.add_argument("--lifetime", type=float, default=1800.0)
    parser.add_argument("--idle", type=float, default=300.0)
    options = parser.parse_args()
    asyncio.run(Relay(options).run())
    return 0


if __name__ == "__main__":
    sys.exit(main())
