#!/usr/bin/python3
"""A small SMTP server on 127.0.0.1 for the mail tests.

Listens on a free port, prints the port on the first line of stdout, and
appends one JSON line per accepted message to the file named by the first
argument: {"from": ..., "to": [...], "data": base64 of the message as received
(dot-transparency already undone)}. Recipients whose address starts with
"reject" are refused with 550. An optional second argument makes the server
slow: it waits that many seconds before each reply (greeting included). An
optional third argument delays the reply to the end of a message by that many
seconds more, after the message has been stored (a relay with a slow content
filter: it delivers, and confirms late).
Stops when stdin closes, or after 10 minutes.
"""
import asyncio
import base64
import json
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, out, end_delay=0.0):
        self.out = out
        self.end_delay = end_delay

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("reject"):
            return "550 5.1.1 Recipient address rejected"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content).decode("ascii"),
        }
        with open(self.out, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        await asyncio.sleep(self.end_delay)
        return "250 Message accepted"


class SlowSMTP(SMTP):
    delay = 0.0

    async def push(self, status):
        # Once per reply: before its last line.
        text = status.decode() if isinstance(status, bytes) else status
        if len(text) < 4 or text[3] != "-":
            await asyncio.sleep(self.delay)
        await super().push(status)


async def main(out, delay, end_delay):
    loop = asyncio.get_running_loop()
    SlowSMTP.delay = delay
    server = await loop.create_server(
        lambda: SlowSMTP(Sink(out, end_delay), hostname="sink.invalid"), "127.0.0.1", 0
    )
    print(server.sockets[0].getsockname()[1], flush=True)
    stdin_closed = loop.run_in_executor(None, sys.stdin.read)
    try:
        await asyncio.wait_for(stdin_closed, timeout=600)
    except asyncio.TimeoutError:
        pass
    server.close()


if __name__ == "__main__":
    asyncio.run(
        main(
            sys.argv[1],
            float(sys.argv[2]) if len(sys.argv) > 2 else 0.0,
            float(sys.argv[3]) if len(sys.argv) > 3 else 0.0,
        )
    )
    # The reader thread may still block on stdin; leave at once.
    sys.stdout.flush()
    import os

    os._exit(0)
