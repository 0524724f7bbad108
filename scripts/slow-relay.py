#!/usr/bin/env python3
"""slow-relay.py TARGET_PORT BYTES_PER_SECOND: stands for a server on 127.0.0.1:TARGET_PORT at
a free port of 127.0.0.1, passing its answers back no faster than the given rate (requests go
through at once). It prints "relay on http://127.0.0.1:PORT" first and runs until it is killed.
The server's own address in its answers becomes the relay's, so pages that name their own host
name the relay; the relay's port has as many digits as the server's, so that no length changes.
Lets the screenshots catch a download in progress, which on loopback would end before any
progress window shows."""
import asyncio
import sys

CHUNK = 16384


async def pipe(reader, writer, rate=0.0, old=b"", new=b""):
    carry = b""  # the end of what was read, held back in case an address is cut in two
    try:
        while data := await reader.read(CHUNK):
            data = (carry + data).replace(old, new) if old else data
            keep = len(old) - 1 if old else 0
            data, carry = (data[:-keep], data[-keep:]) if keep and len(data) > keep else (data, b"")
            writer.write(data)
            await writer.drain()
            if rate:
                await asyncio.sleep(len(data) / rate)
        writer.write(carry)
        await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def main(target_port, rate):
    old = b"127.0.0.1:%d" % target_port

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer),
                             pipe(server_reader, client_writer, rate, old, new))

    for _ in range(100):
        server = await asyncio.start_server(serve, "127.0.0.1", 0)
        new = b"127.0.0.1:%d" % server.sockets[0].getsockname()[1]
        if len(new) == len(old):
            break
        server.close()
        await server.wait_closed()
    else:
        sys.exit("slow-relay: no free port with as many digits as %d" % target_port)
    print("relay on http://" + new.decode(), flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), float(sys.argv[2])))
