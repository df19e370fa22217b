"""HTTP/2 for the harness's test origin (larkfold_harness.Origin with http2=True): serves one
connection whose client chose "h2" in the TLS handshake. Uses Debian's python3-h2, which the
system Python has. Streams are answered in the order their requests end, each with the Answer
the origin's routes give (status, headers, body, after its delay); bodies go out as the flow
control windows allow."""
import time

import h2.config
import h2.connection
import h2.events

from larkfold_harness import Request


def serve(origin, sock):
    connection = h2.connection.H2Connection(
        h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    connection.initiate_connection()
    sock.sendall(connection.data_to_send())
    heads, bodies, pending = {}, {}, {}  # by stream: request headers, request body, answer left
    while not origin._stop.is_set():
        data = sock.recv(65536)
        if not data:
            return
        for event in connection.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                heads[event.stream_id] = dict(event.headers)
                bodies[event.stream_id] = b""
            elif isinstance(event, h2.events.DataReceived):
                bodies[event.stream_id] = bodies.get(event.stream_id, b"") + event.data
                connection.acknowledge_received_data(event.flow_controlled_length,
                                                     event.stream_id)
            elif isinstance(event, h2.events.StreamEnded):
                stream = event.stream_id
                head = heads.pop(stream, {})
                request = origin.record(Request(head.get(":method", "GET"),
                                                head.get(":path", "/"), head,
                                                bodies.pop(stream, b"")))
                answer = origin.answer_to(request)
                if answer.delay:
                    time.sleep(answer.delay)
                fields = [(":status", str(answer.status)),
                          ("content-type", answer.content_type),
                          ("content-length", str(len(answer.body))),
                          ("cache-control", "no-store")]
                fields += [(name.lower(), value) for name, value in answer.headers.items()]
                body = answer.body if request.method != "HEAD" else b""
                connection.send_headers(stream, fields, end_stream=not body)
                if body:
                    pending[stream] = body
            elif isinstance(event, h2.events.StreamReset):
                pending.pop(event.stream_id, None)
            elif isinstance(event, h2.events.ConnectionTerminated):
                sock.sendall(connection.data_to_send())
                return
        send_what_fits(connection, pending)
        sock.sendall(connection.data_to_send())


def send_what_fits(connection, pending):
    """Sends as much of each answer left in `pending` as the flow control windows allow."""
    for stream in list(pending):
        body = pending[stream]
        room = min(connection.local_flow_control_window(stream), len(body))
        while room > 0:
            size = min(room, connection.max_outbound_frame_size)
            connection.send_data(stream, body[:size])
            body, room = body[size:], room - size
        if body:
            pending[stream] = body
        else:
            connection.end_stream(stream)
            del pending[stream]
