#!/usr/bin/env python3
"""A client of `pagivo serve`, with the Python standard library only.

    pagivo_client.py URL render index.html [ASSET ...] -o OUT [-O NAME=VALUE ...]
    pagivo_client.py URL report TEMPLATE.xml [DATA_FILE ...] -o OUT [-O NAME=VALUE ...]

URL is the server (http://127.0.0.1:8080). Assets and data files are sent under their names
relative to the working folder (css/style.css stays css/style.css), so the names the document
or template uses still work. -O sets an option or a report parameter (format=png,
page-size=A5, landscape=1, ...). Exits 1 with the server's message when it refuses.
"""
import argparse
import os
import sys
import urllib.error
import urllib.request
import uuid


def multipart(fields, files):
    """The body and content type of a multipart/form-data form."""
    boundary = uuid.uuid4().hex
    out = []
    for name, value in fields:
        out.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
                   .encode() + value.encode() + b'\r\n')
    for name, filename, data in files:
        out.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"; '
                   f'filename="{filename}"\r\nContent-Type: application/octet-stream\r\n\r\n'
                   .encode() + data + b'\r\n')
    out.append(f'--{boundary}--\r\n'.encode())
    return b''.join(out), f'multipart/form-data; boundary={boundary}'


def call(url, route, main, extra, options, timeout=120):
    """Sends one request; returns (content type, bytes) or raises urllib.error.HTTPError."""
    main_part = 'index.html' if route == 'render' else 'template'
    with open(main, 'rb') as f:
        files = [(main_part, 'index.html' if route == 'render' else os.path.basename(main),
                  f.read())]
    for path in extra:
        with open(path, 'rb') as f:
            files.append(('file', os.path.normpath(path), f.read()))
    body, ctype = multipart(options, files)
    req = urllib.request.Request(url.rstrip('/') + '/' + route, data=body, method='POST',
                                 headers={'Content-Type': ctype})
    with urllib.request.urlopen(req, timeout=timeout) as resp:
        return resp.headers.get('Content-Type', ''), resp.read()


def main():
    p = argparse.ArgumentParser(description='Render HTML or run a report on a pagivo server.')
    p.add_argument('url')
    p.add_argument('route', choices=['render', 'report'])
    p.add_argument('main', help='the HTML document or the report template')
    p.add_argument('files', nargs='*', help='assets or data files')
    p.add_argument('-o', '--output', required=True)
    p.add_argument('-O', '--option', action='append', default=[], metavar='NAME=VALUE')
    a = p.parse_args()
    options = [tuple(o.split('=', 1)) if '=' in o else (o, '') for o in a.option]
    try:
        ctype, data = call(a.url, a.route, a.main, a.files, options)
    except urllib.error.HTTPError as e:
        print(f'pagivo_client: {e.code}: {e.read().decode(errors="replace").strip()}',
              file=sys.stderr)
        return 1
    except OSError as e:
        print(f'pagivo_client: {e}', file=sys.stderr)
        return 1
    with open(a.output, 'wb') as f:
        f.write(data)
    print(f'{a.output}: {ctype}, {len(data)} bytes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
