#!/usr/bin/env python3
"""A crowd of event-stream subscribers on 127.0.0.1.

Usage: sse_crowd.py PORT PATH COUNT TEXT PRESS_FILE SECONDS [ADDRESSES]

Opens COUNT event streams to 127.0.0.1:PORT PATH (from ADDRESSES source addresses in turn,
127.0.0.2 and up, when given; else from 127.0.0.1), prints "ready" once every one has its
answer's head, then waits until each has an event whose data holds TEXT. The moment of the
press that made it is read from PRESS_FILE (seconds since the epoch, written before the key
is sent); prints how many had it and the time from the press to each (median, 99th
percentile, slowest). Everything ends within SECONDS; the status is 0 only when every
subscriber had the event.
"""
import asyncio
import statistics
import sys
import time


async def subscriber(port, path, text, ready, arrived, index, source):
    reader, writer = await asyncio.open_connection("127.0.0.1", port,
                                                   local_addr=(source, 0) if source else None)
    writer.write((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Accept: text/event-stream\r\n\r\n").encode())
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    if b" 200 " not in head.split(b"\r\n", 1)[0]:
        raise RuntimeError("answered " + head.split(b"\r\n", 1)[0].decode())
    ready.append(index)
    buffered = b""
    needle = text.encode()
    while True:
        chunk = await reader.read(65536)
        if not chunk:
            raise RuntimeError("the stream ended")
        buffered += chunk
        # Only whole events count; the text is looked for in their data lines.
        while b"\n\n" in buffered:
            event, buffered = buffered.split(b"\n\n", 1)
            for line in event.split(b"\n"):
                if line.startswith(b"data:") and needle in line:
                    arrived[index] = time.time()
                    writer.close()
                    return


async def main():
    port, path, count, text, press_file, seconds = sys.argv[1:7]
    count, seconds = int(count), float(seconds)
    addresses = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    ready, arrived = [], {}
    tasks = []
    for i in range(count):
        source = f"127.0.0.{2 + i % addresses}" if addresses else None
        tasks.append(asyncio.create_task(
            subscriber(int(port), path, text, ready, arrived, i, source)))
        if i % 50 == 49:
            await asyncio.sleep(0.01)  # not all in the same instant
    deadline = time.time() + seconds
    while len(ready) < count and time.time() < deadline:
        if any(t.done() and t.exception() for t in tasks):
            break
        await asyncio.sleep(0.02)
    print(f"ready {len(ready)}", flush=True)
    await asyncio.wait(tasks, timeout=max(0.1, deadline - time.time()))
    failed = [t for t in tasks if t.done() and not t.cancelled() and t.exception()]
    for t in tasks:
        t.cancel()
    try:
        with open(press_file) as f:
            pressed = float(f.read().strip())
    except (OSError, ValueError):
        print("no press was made")
        return 1
    took = sorted((at - pressed) * 1000 for at in arrived.values())
    print(f"{len(took)} of {count} subscribers had the lap", end="")
    if took:
        p99 = took[min(len(took) - 1, int(round(0.99 * len(took))) - 1)]
        print(f"; press to event: median {statistics.median(took):.1f} ms, "
              f"99th percentile {p99:.1f} ms, slowest {took[-1]:.1f} ms", end="")
    print()
    if failed:
        print(f"{len(failed)} failed, the first: {failed[0].exception()!r}")
    return 0 if len(took) == count else 1


sys.exit(asyncio.run(main()))
