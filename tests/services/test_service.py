#!/usr/bin/env python3
"""Local stand-in for the online service, for the client tests.

Usage: test_service.py DIR

Makes a throw-away CA and a server certificate for 127.0.0.1 in DIR, serves HTTPS and HTTP on
127.0.0.1 (ports chosen by the system) and writes DIR/ready.json = {"https": port, "http": port}
when both listen. Each request is answered as DIR/switches.json says (read per request) and
recorded, decoded, as one JSON line in DIR/received.jsonl before the answer goes out.

switches.json (every key optional):
  checkVersion: ok | http500 | status500 | badjson | slow | huge | bare
  feedback:     ok | http500 | status500 | badjson | slow
  upload:       ok | refused | badjson | slow
  latestVersion: version the service offers (default "1.1.5"); result is 1 when it is newer
                 than the client's, else 0, unless "result" is given
  result, first, url, content: values of the version reply's message
  salt:         when given, feedback with a token other than md5(ts + salt) is refused
  slowSeconds:  how long "slow" waits before answering (default 15)
The process ends on SIGTERM or when its parent goes away.
"""
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

DIR = sys.argv[1]
LOCK = threading.Lock()
UPLOADS = os.path.join(DIR, "uploads")
PORTS = {}


def make_certificates():
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    ca_key, ca_pem = os.path.join(DIR, "ca.key"), os.path.join(DIR, "ca.pem")
    key, csr, pem = (os.path.join(DIR, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(DIR, "server.ext")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2",
            "-subj", "/CN=Throw-away test CA")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
            "-out", pem, "-days", "2", "-extfile", ext)
    return pem, key


def switches():
    try:
        with open(os.path.join(DIR, "switches.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def record(entry):
    with LOCK:
        with open(os.path.join(DIR, "received.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def version_tuple(text):
    parts = []
    for piece in str(text).split("."):
        digits = "".join(ch for ch in piece if ch.isdigit())
        parts.append(int(digits) if digits else 0)
    return tuple(parts)


def parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    fields, files = {}, {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        filename = part.get_filename()
        if filename is None:
            fields[name] = data.decode("utf-8", "replace")
        else:
            files[name] = {"filename": filename, "type": part.get_content_type(),
                           "size": len(data), "md5": hashlib.md5(data).hexdigest(), "data": data}
    return fields, files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body):
        data = body.encode("utf-8") if isinstance(body, str) else body
        try:
            self.send_response(code)
            self.send_header("Content-Type", "application/json;charset=UTF-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the client gave up (time-out or refused reply)
        self.close_connection = True

    def wait(self, sw):
        end = time.monotonic() + float(sw.get("slowSeconds", 15))
        while time.monotonic() < end:
            time.sleep(0.1)

    def common(self, method):
        parsed = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": method,
            "path": parsed.path,
            "scheme": "https" if isinstance(self.connection, ssl.SSLSocket) else "http",
            "rawQuery": parsed.query,
            "query": urllib.parse.parse_qs(parsed.query, keep_blank_values=True),
            "headers": {k.lower(): v for k, v in self.headers.items()},
        }
        return parsed.path, body, entry

    def do_GET(self):
        path, _, entry = self.common("GET")
        record(entry)
        sw = switches()
        if path == "/helper/checkVersion.do":
            self.check_version(sw)
        else:
            self.answer(404, '{"status":404}')

    def do_POST(self):
        path, body, entry = self.common("POST")
        sw = switches()
        ctype = self.headers.get("Content-Type", "")
        if path == "/ndfs/uploadPhoto.do":
            fields, files = parse_multipart(ctype, body)
            entry["form"] = fields
            entry["files"] = {k: {x: y for x, y in v.items() if x != "data"}
                              for k, v in files.items()}
            record(entry)
            self.upload(sw, fields, files)
        elif path == "/helper/feedback.do":
            text = body.decode("utf-8", "replace")
            pairs = urllib.parse.parse_qsl(text, keep_blank_values=True)
            entry["rawBody"] = text
            entry["formKeys"] = [k for k, _ in pairs]
            entry["form"] = {k: v for k, v in pairs}
            record(entry)
            self.feedback(sw, entry["form"])
        else:
            record(entry)
            self.answer(404, '{"status":404}')

    def check_version(self, sw):
        mode = sw.get("checkVersion", "ok")
        client = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get(
            "version", [""])[0]
        latest = sw.get("latestVersion", "1.1.5")
        result = sw.get("result")
        if result is None:
            result = 1 if version_tuple(latest) > version_tuple(client) else 0
        message = {"result": result, "first": sw.get("first", 1), "maxVersion": latest,
                   "url": sw.get("url", "https://example.invalid/download"),
                   "content": sw.get("content", "")}
        reply = {"status": 200, "message": message}
        if mode == "http500":
            self.answer(500, json.dumps(reply))
        elif mode == "status500":
            self.answer(200, json.dumps({"status": 500, "message": message}))
        elif mode == "badjson":
            self.answer(200, '{"status":200,"message":{"result":')
        elif mode == "bare":
            self.answer(200, '{"status":200}')
        elif mode == "huge":
            message["content"] = "x" * (2 * 1024 * 1024)
            self.answer(200, json.dumps(reply))
        else:
            if mode == "slow":
                self.wait(sw)
            self.answer(200, json.dumps(reply, ensure_ascii=False))

    def feedback(self, sw, form):
        mode = sw.get("feedback", "ok")
        salt = sw.get("salt")
        accepted = salt is None or form.get("token") == hashlib.md5(
            (form.get("ts", "") + salt).encode("utf-8")).hexdigest()
        reply = json.dumps({"status": 200, "message": {"succ": 1 if accepted else 0}})
        if mode == "http500":
            self.answer(500, reply)
        elif mode == "status500":
            self.answer(200, '{"status":500,"message":{"succ":1}}')
        elif mode == "badjson":
            self.answer(200, "<html>busy</html>")
        else:
            if mode == "slow":
                self.wait(sw)
            self.answer(200, reply)

    def upload(self, sw, fields, files):
        mode = sw.get("upload", "ok")
        if mode == "slow":
            self.wait(sw)
        if mode == "badjson":
            self.answer(200, "stored")
        elif mode == "refused" or "file" not in files or fields.get("appid") != "100106":
            self.answer(200, '{"status":0,"url":""}')
        else:
            with LOCK:
                os.makedirs(UPLOADS, exist_ok=True)
                name = "%d_%s" % (len(os.listdir(UPLOADS)) + 1,
                                  os.path.basename(files["file"]["filename"]))
                with open(os.path.join(UPLOADS, name), "wb") as f:
                    f.write(files["file"]["data"])
            url = "http://127.0.0.1:%d/ndfs/files/%s" % (PORTS["http"], urllib.parse.quote(name))
            self.answer(200, json.dumps({"status": 1, "url": url}))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that refuses the
        # certificate never stalls the accepting loop.
        if self.context is not None:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except OSError:
                request.close()
                return
        super().finish_request(request, client_address)


def main():
    pem, key = make_certificates()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    secure = Server(("127.0.0.1", 0), Handler)
    secure.context = context
    plain = Server(("127.0.0.1", 0), Handler)
    PORTS["https"], PORTS["http"] = secure.server_address[1], plain.server_address[1]
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ready = os.path.join(DIR, "ready.json")
    with open(ready + ".tmp", "w") as f:
        json.dump(PORTS, f)
    os.replace(ready + ".tmp", ready)

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)


if __name__ == "__main__":
    main()
