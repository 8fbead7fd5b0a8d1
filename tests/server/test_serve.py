"""pagivo serve end to end: each test class starts the built program on a free loopback port
(with the test-only fault switch on) and talks HTTP to it.

PAGIVO_BINARY names the program; pdftotext reads the PDFs."""
import http.client
import io
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid
import zipfile

BINARY = os.environ.get('PAGIVO_BINARY', 'pagivo')
HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, '..', '..', 'docs', 'examples', 'pagivo_client.py')


class Server:
    """One `pagivo serve` on 127.0.0.1, its request folders under a temporary folder."""

    def __init__(self, *args):
        self.tmp = tempfile.mkdtemp(prefix='serve-test-')
        self.requests_dir = os.path.join(self.tmp, 'requests')
        os.mkdir(self.requests_dir)
        env = dict(os.environ, PAGIVO_SERVE_TEST_FAULTS='1')
        self.proc = subprocess.Popen(
            [BINARY, 'serve', '--listen', '127.0.0.1:0', '--temp-dir', self.requests_dir,
             *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r'listening on http://127\.0\.0\.1:(\d+)', line)
        if not m:
            self.proc.kill()
            raise RuntimeError('the server did not start: ' + line + self.proc.stderr.read())
        self.port = int(m.group(1))
        self.wait_ready()

    def wait_ready(self, want=None):
        """Waits until /health says every worker (or want of them) is ready."""
        until = time.time() + 10
        while time.time() < until:
            status, _, body = self.get('/health')
            m = re.search(rb'(\d+) of (\d+)', body)
            if status == 200 and m and int(m.group(1)) >= (want or int(m.group(2))):
                return
            time.sleep(0.02)
        raise RuntimeError('the workers did not get ready')

    def request(self, method, path, body=None, headers=None, timeout=20):
        c = http.client.HTTPConnection('127.0.0.1', self.port, timeout=timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.getheader('Content-Type', ''), r.read()
        finally:
            c.close()

    def get(self, path):
        return self.request('GET', path)

    def post_html(self, html, query=''):
        return self.request('POST', '/render' + query, html.encode(),
                            {'Content-Type': 'text/html'})

    def post_form(self, route, fields=(), files=()):
        body, ctype = form(fields, files)
        return self.request('POST', route, body, {'Content-Type': ctype})

    def metric(self, name):
        """The value of one sample line of /metrics (name with its labels), 0 when absent."""
        _, _, body = self.get('/metrics')
        for line in body.decode().splitlines():
            if line.startswith(name + ' '):
                return float(line.split()[-1])
        return 0.0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def form(fields=(), files=()):
    """A multipart/form-data body: fields are (name, text), files (name, file name, bytes)."""
    b = uuid.uuid4().hex
    out = []
    for name, value in fields:
        out.append(f'--{b}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n{value}\r\n'
                   .encode())
    for name, filename, data in files:
        if isinstance(data, str):
            data = data.encode()
        out.append(f'--{b}\r\nContent-Disposition: form-data; name="{name}"; '
                   f'filename="{filename}"\r\n\r\n'.encode() + data + b'\r\n')
    out.append(f'--{b}--\r\n'.encode())
    return b''.join(out), 'multipart/form-data; boundary=' + b


def children(pid):
    """The processes whose parent is pid (from /proc, so no procps is needed)."""
    out = []
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                with open(f'/proc/{name}/stat') as f:
                    if int(f.read().rsplit(')', 1)[1].split()[1]) == pid:
                        out.append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    return out


def png_size(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n', data[:40]
    return struct.unpack('>II', data[16:24])


def pdf_text(data):
    r = subprocess.run(['pdftotext', '-', '-'], input=data, capture_output=True, check=True)
    return r.stdout.decode()


def pdf_pages(data):
    r = subprocess.run(['pdfinfo', '-'], input=data, capture_output=True, check=True)
    return int(re.search(r'Pages:\s+(\d+)', r.stdout.decode()).group(1))


def pdf_page_size(data):
    r = subprocess.run(['pdfinfo', '-'], input=data, capture_output=True, check=True)
    m = re.search(r'Page size:\s+([\d.]+) x ([\d.]+)', r.stdout.decode())
    return float(m.group(1)), float(m.group(2))


TALL_CSS = 'p { height: 3000px }'
TWO_PAGES = '<p>first page</p><p style="page-break-before: always">second page</p>'


def report_template(dataset_file='items.csv', extra=''):
    return ('<report title="Items"><dataset name="Items" type="csv" file="%s"/>%s'
            '<page width="400" height="300" margin="10">'
            '<band type="MasterData" dataset="Items" height="20">'
            '<object class="TnzoText" left="0" top="0" width="380" height="20">[Items.Name]'
            '</object></band></page></report>') % (dataset_file, extra)


class Routes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Server('--workers', '2')

    @classmethod
    def tearDownClass(cls):
        cls.s.stop()

    def test_health(self):
        status, ctype, body = self.s.get('/health')
        self.assertEqual(status, 200)
        self.assertIn(b'2 of 2 workers ready', body)

    def test_render_body_with_options(self):
        cases = [
            # query, content type, check of the bytes
            ('', 'application/pdf', lambda d: self.assertIn('Invoice 42', pdf_text(d))),
            ('?format=png&single-page=1&width=300', 'image/png',
             lambda d: self.assertEqual(png_size(d)[0], 300)),
            ('?page-size=A5&landscape=1', 'application/pdf',
             lambda d: self.assertEqual([round(x) for x in pdf_page_size(d)], [595, 420])),
            ('?single-page=true&width=500', 'application/pdf',
             lambda d: self.assertEqual(pdf_pages(d), 1)),
        ]
        for query, ctype, check in cases:
            with self.subTest(query=query):
                status, got_type, data = self.s.post_html('<h1>Invoice 42</h1>', query)
                self.assertEqual(status, 200, data[:200])
                self.assertEqual(got_type, ctype)
                check(data)

    def test_render_pages(self):
        # Several PNG pages come as a zip of page-N.png; a PDF has them as pages, with the
        # header HTML (a form field) on each.
        status, ctype, data = self.s.post_form('/render', [('format', 'png')],
                                               [('index.html', 'index.html', TWO_PAGES)])
        self.assertEqual((status, ctype), (200, 'application/zip'), data[:200])
        z = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(z.testzip())
        self.assertEqual(z.namelist(), ['page-1.png', 'page-2.png'])
        self.assertEqual(png_size(z.read('page-2.png')), png_size(z.read('page-1.png')))
        status, _, data = self.s.post_form(
            '/render', [('header-html', '<p>Page [Page] of [TotalPages]</p>')],
            [('index.html', 'doc.html', TWO_PAGES)])
        self.assertEqual(status, 200, data[:200])
        text = pdf_text(data)
        self.assertIn('Page 1 of 2', text)
        self.assertIn('Page 2 of 2', text)

    def test_multipart_assets(self):
        # A style sheet in a subfolder and one at the top, both sent with the document, are
        # read: the paragraph grows to their height.
        for css_name in ['style.css', 'css/site.css']:
            with self.subTest(css=css_name):
                html = f'<link rel="stylesheet" href="{css_name}"><p>tall</p>'
                status, _, data = self.s.post_form(
                    '/render', [('format', 'png'), ('single-page', '1')],
                    [('index.html', 'index.html', html), ('file', css_name, TALL_CSS)])
                self.assertEqual(status, 200, data[:200])
                self.assertGreater(png_size(data)[1], 3000)

    def test_document_reads_nothing_outside_its_folder(self):
        # The style sheet lies beside the request folders (inside the server's temporary
        # folder, one level up from the document): no name reaches it.
        secret = os.path.join(self.s.requests_dir, 'secret.css')
        with open(secret, 'w') as f:
            f.write(TALL_CSS)
        try:
            for href in ['../secret.css', '/../secret.css', 'file://' + secret, secret,
                         '%2e%2e/secret.css']:
                with self.subTest(href=href):
                    status, _, data = self.s.post_html(
                        f'<link rel="stylesheet" href="{href}"><p>short</p>',
                        '?format=png&single-page=1')
                    self.assertEqual(status, 200, data[:200])
                    self.assertLess(png_size(data)[1], 300)
        finally:
            os.unlink(secret)

    def test_header_reads_nothing_outside_its_folder(self):
        # Header HTML counts names from the document's folder, and reads only there: a style
        # sheet sent with the request pushes the body down, one beside the folder does not.
        tall = 'p { height: 600px }'
        with open(os.path.join(self.s.requests_dir, 'secret.css'), 'w') as f:
            f.write(tall)
        try:
            for href, pushed in [('tall.css', True), ('../secret.css', False),
                                 (os.path.join(self.s.requests_dir, 'secret.css'), False)]:
                with self.subTest(href=href):
                    status, _, data = self.s.post_form(
                        '/render',
                        [('header-html', f'<link rel="stylesheet" href="{href}"><p>head</p>')],
                        [('index.html', 'index.html', '<p>body</p>'),
                         ('file', 'tall.css', tall)])
                    self.assertEqual(status, 200, data[:200])
                    r = subprocess.run(['pdftotext', '-bbox', '-', '-'], input=data,
                                       capture_output=True, check=True)
                    y = float(re.search(rb'yMin="([\d.]+)"[^>]*>body<', r.stdout).group(1))
                    self.assertEqual(y > 300, pushed, y)
        finally:
            os.unlink(os.path.join(self.s.requests_dir, 'secret.css'))

    def test_request_folders_are_removed(self):
        for _ in range(3):
            self.s.post_form('/render', [], [('index.html', 'index.html', '<p>x</p>'),
                                             ('file', 'a/b.css', 'p{}')])
        self.s.post_html('<p>x</p>', '?fault=crash')
        self.assertEqual(os.listdir(self.s.requests_dir), [])

    def test_bad_requests(self):
        cases = [
            ('unknown option', lambda: self.s.post_html('<p>x</p>', '?colour=red'), 400,
             b"unknown option 'colour'"),
            ('bad format', lambda: self.s.post_html('<p>x</p>', '?format=gif'), 400,
             b'format must be pdf or png'),
            ('bad setting', lambda: self.s.post_html('<p>x</p>', '?font-size=0'), 400,
             b'font-size'),
            ('bad page size', lambda: self.s.post_html('<p>x</p>', '?page-size=huge'), 400,
             b'page size'),
            ('empty body', lambda: self.s.post_html(''), 400, b'no document'),
            ('form without document', lambda: self.s.post_form(
                '/render', [('format', 'pdf')], [('file', 'a.css', 'p{}')]), 400,
             b"no part named 'index.html'"),
            ('climbing file name', lambda: self.s.post_form(
                '/render', [], [('index.html', 'index.html', '<p>x</p>'),
                                ('file', '../evil.css', 'p{}')]), 400, b'not allowed'),
            ('absolute file name', lambda: self.s.post_form(
                '/render', [], [('index.html', 'index.html', '<p>x</p>'),
                                ('file', '/tmp/evil.css', 'p{}')]), 400, b'not allowed'),
            ('report without form', lambda: self.s.request(
                'POST', '/report', b'<report/>', {'Content-Type': 'application/xml'}), 400,
             b'multipart'),
            ('unknown route', lambda: self.s.get('/nothing'), 404, b''),
            ('render by GET', lambda: self.s.get('/render'), 404, b''),
        ]
        for name, call, want, says in cases:
            with self.subTest(name):
                status, _, body = call()
                self.assertEqual(status, want, body)
                self.assertIn(says, body)

    def test_report(self):
        items = 'Name\nalpha\nbeta\n'
        status, ctype, data = self.s.post_form(
            '/report', [], [('template', 'items.xml', report_template()),
                            ('file', 'items.csv', items)])
        self.assertEqual((status, ctype), (200, 'application/pdf'), data[:300])
        self.assertIn('beta', pdf_text(data))
        # data.NAME points a data set at another file of the request.
        status, _, data = self.s.post_form(
            '/report', [('data.Items', 'other.csv')],
            [('template', 'items.xml', report_template()), ('file', 'items.csv', items),
             ('file', 'other.csv', 'Name\ngamma\n')])
        self.assertEqual(status, 200, data[:300])
        self.assertIn('gamma', pdf_text(data))
        self.assertNotIn('beta', pdf_text(data))

    def test_report_parameters(self):
        # Every field that is no option is a parameter of the report.
        def template(default):
            return ('<report><parameter name="Who"%s/>'
                    '<page width="400" height="300" margin="10"><band type="ReportTitle" '
                    'height="20"><object class="TnzoText" left="0" top="0" width="380" '
                    'height="20">Hello [Param(\'Who\')]</object></band></page></report>'
                    % default)
        cases = [
            (' default="nobody"', [('Who', 'Ada')], 200, 'Hello Ada'),
            (' default="nobody"', [], 200, 'Hello nobody'),
            ('', [], 422, "parameter 'Who' is not given"),
        ]
        for default, fields, want, says in cases:
            with self.subTest(fields=fields, default=default):
                status, _, data = self.s.post_form('/report', fields,
                                                   [('template', 't.xml', template(default))])
                self.assertEqual(status, want, data[:300])
                self.assertIn(says, pdf_text(data) if status == 200 else data.decode())

    def test_report_png_pages(self):
        many = 'Name\n' + ''.join(f'row{i}\n' for i in range(40))
        for rows, ctype in [('Name\nalpha\n', 'image/png'), (many, 'application/zip')]:
            with self.subTest(ctype=ctype):
                status, got, data = self.s.post_form(
                    '/report', [('format', 'png'), ('dpi', '48')],
                    [('template', 'items.xml', report_template()), ('file', 'items.csv', rows)])
                self.assertEqual((status, got), (200, ctype), data[:300])
                if ctype == 'image/png':
                    self.assertEqual(png_size(data), (200, 150))  # 400 x 300 at half size
                else:
                    names = zipfile.ZipFile(io.BytesIO(data)).namelist()
                    self.assertGreater(len(names), 1)
                    self.assertEqual(names[0], 'page-1.png')

    def test_report_errors_and_confinement(self):
        secret = os.path.join(self.s.requests_dir, 'secret.csv')
        with open(secret, 'w') as f:
            f.write('Name\nTOPSECRET\n')
        try:
            cases = [
                ('data file outside', [], report_template('../secret.csv'), 422, b''),
                ('data file by absolute name', [], report_template(secret), 422, b''),
                ('override outside', [('data.Items', '../secret.csv')], report_template(),
                 400, b'not a file of this request'),
                ('bad template', [], '<report><page', 422, b''),
                ('missing data file', [], report_template('nothere.csv'), 422, b''),
            ]
            for name, fields, template, want, says in cases:
                with self.subTest(name):
                    status, _, data = self.s.post_form(
                        '/report', fields, [('template', 't.xml', template),
                                            ('file', 'items.csv', 'Name\nalpha\n')])
                    self.assertEqual(status, want, data[:300])
                    self.assertIn(says, data)
                    self.assertNotIn(b'TOPSECRET', data)
        finally:
            os.unlink(secret)

    def test_crash_costs_one_request(self):
        restarts = self.s.metric('pagivo_worker_restarts_total')
        results = {}

        def call(key, query):
            results[key] = self.s.post_html('<p>fine</p>', query)

        threads = [threading.Thread(target=call, args=('crash', '?fault=crash'))]
        threads += [threading.Thread(target=call, args=(i, '?format=png&single-page=1'))
                    for i in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results['crash'][0], 500)
        self.assertIn(b'stopped', results['crash'][2])
        for i in range(6):
            self.assertEqual(results[i][0], 200, results[i][2][:200])
        self.assertEqual(self.s.metric('pagivo_worker_restarts_total'), restarts + 1)
        self.s.wait_ready()
        self.assertEqual(self.s.post_html('<p>again</p>')[0], 200)

    def test_metrics(self):
        self.s.post_html('<p>x</p>')
        self.s.post_html('<p>x</p>', '?format=nope')
        _, ctype, body = self.s.get('/metrics')
        self.assertTrue(ctype.startswith('text/plain'))
        text = body.decode()
        for want in [
                r'pagivo_http_requests_total\{route="/render",status="200"\} [1-9]',
                r'pagivo_http_requests_total\{route="/render",status="400"\} [1-9]',
                r'pagivo_http_request_duration_seconds_bucket\{route="/render",le="\+Inf"\} [1-9]',
                r'pagivo_http_request_duration_seconds_count\{route="/render"\} [1-9]',
                r'# TYPE pagivo_http_request_duration_seconds histogram',
                r'pagivo_queue_length 0', r'pagivo_worker_restarts_total \d',
                r'pagivo_workers 2']:
            self.assertRegex(text, want)
        # Buckets never decrease.
        counts = [int(v) for v in re.findall(
            r'duration_seconds_bucket\{route="/render",le="[^"]+"\} (\d+)', text)]
        self.assertEqual(counts, sorted(counts))

    def test_python_client_example(self):
        d = tempfile.mkdtemp(dir=self.s.tmp)
        with open(os.path.join(d, 'index.html'), 'w') as f:
            f.write('<link rel="stylesheet" href="css/s.css"><p>client</p>')
        os.mkdir(os.path.join(d, 'css'))
        with open(os.path.join(d, 'css', 's.css'), 'w') as f:
            f.write(TALL_CSS)
        url = f'http://127.0.0.1:{self.s.port}'
        r = subprocess.run([sys.executable, CLIENT, url, 'render', 'index.html', 'css/s.css',
                            '-o', 'out.png', '-O', 'format=png', '-O', 'single-page=1'],
                           cwd=d, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(d, 'out.png'), 'rb') as f:
            self.assertGreater(png_size(f.read())[1], 3000)
        r = subprocess.run([sys.executable, CLIENT, url, 'render', 'index.html', '-o', 'bad.pdf',
                            '-O', 'format=gif'], cwd=d, capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn('400', r.stderr)
        self.assertFalse(os.path.exists(os.path.join(d, 'bad.pdf')))


class Limits(unittest.TestCase):
    def test_body_size(self):
        s = Server('--workers', '1', '--max-body', '64K')
        try:
            self.assertEqual(s.post_html('<p>' + 'x' * 60000 + '</p>')[0], 200)
            self.assertEqual(s.post_html('<p>' + 'x' * 70000 + '</p>')[0], 413)
            status, _, _ = s.post_form('/render', [], [('index.html', 'index.html', '<p>x</p>'),
                                                       ('file', 'big.png', b'\0' * 70000)])
            self.assertEqual(status, 413)
            self.assertEqual(s.metric('pagivo_http_requests_total{route="/render",status="413"}'),
                             2)
        finally:
            s.stop()

    def test_memory(self):
        s = Server('--workers', '1', '--memory', '400M')
        try:
            # A 20000 x 20000 picture needs 1.6 GB.
            status, _, body = s.post_html('<div style="height:20000px">big</div>',
                                          '?format=png&single-page=1&width=20000')
            self.assertEqual(status, 422, body)
            s.wait_ready()
            self.assertEqual(s.post_html('<p>small</p>', '?format=png&single-page=1')[0], 200)
        finally:
            s.stop()

    def test_worker_makes_way_after_its_jobs(self):
        s = Server('--workers', '1', '--max-jobs', '2')
        try:
            pids = set()
            for _ in range(5):
                self.assertEqual(s.post_html('<p>x</p>')[0], 200)
                pids.update(children(s.proc.pid))
            self.assertEqual(s.metric('pagivo_workers_recycled_total'), 2)
            self.assertEqual(s.metric('pagivo_worker_restarts_total'), 0)
            self.assertEqual(len(pids), 3)
        finally:
            s.stop()

    def test_fault_switch_is_off_by_default(self):
        env = {k: v for k, v in os.environ.items() if k != 'PAGIVO_SERVE_TEST_FAULTS'}
        tmp = tempfile.mkdtemp()
        p = subprocess.Popen([BINARY, 'serve', '--listen', '127.0.0.1:0', '--workers', '1',
                              '--temp-dir', tmp], stdout=subprocess.PIPE, env=env, text=True)
        try:
            port = int(re.search(r':(\d+) ', p.stdout.readline()).group(1))
            c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
            c.request('POST', '/render?fault=crash', b'<p>x</p>', {'Content-Type': 'text/html'})
            r = c.getresponse()
            self.assertEqual(r.status, 400)
            self.assertIn(b"unknown option 'fault'", r.read())
            c.close()
        finally:
            p.send_signal(signal.SIGTERM)
            p.wait(10)
            p.stdout.close()
            shutil.rmtree(tmp)


class QueueAndTime(unittest.TestCase):
    def test_full_queue_then_time_limit(self):
        # One worker and room for one waiting request; 2.5 s from arrival to answer.
        s = Server('--workers', '1', '--queue', '1', '--timeout', '2.5')
        try:
            results = {}

            def call(key, query):
                results[key] = s.post_html('<p>x</p>', query)

            first = threading.Thread(target=call, args=('running', '?fault=sleep:1200'))
            first.start()
            time.sleep(0.3)
            second = threading.Thread(target=call, args=('queued', ''))
            second.start()
            time.sleep(0.3)
            self.assertEqual(s.metric('pagivo_queue_length'), 1)
            call('rejected', '')
            first.join()
            second.join()
            self.assertEqual(results['rejected'][0], 429)
            self.assertEqual(results['running'][0], 200)
            self.assertEqual(results['queued'][0], 200)

            # Past the time limit: 503, and the worker is replaced.
            status, _, body = s.post_html('<p>x</p>', '?fault=sleep:5000')
            self.assertEqual(status, 503, body)
            self.assertIn(b'longer than 2500 ms', body)
            s.wait_ready()
            self.assertEqual(s.post_html('<p>after</p>')[0], 200)
            self.assertEqual(s.metric('pagivo_worker_restarts_total'), 1)
        finally:
            s.stop()


class CpuTime(unittest.TestCase):
    def test_runaway_job_ends_at_its_cpu_time(self):
        # The clock allows 60 s; the job's CPU time ends within 2 s (the kernel counts whole
        # seconds of the worker's total).
        s = Server('--workers', '1', '--timeout', '60', '--cpu-time', '1')
        try:
            status, _, body = s.post_html('<p>x</p>', '?fault=spin')
            self.assertEqual(status, 503, body)
            self.assertIn(b'more than 1 s of CPU time', body)
            s.wait_ready()
            # The next job has its own second again.
            self.assertEqual(s.post_html('<p>after</p>')[0], 200)
            self.assertEqual(s.metric('pagivo_worker_restarts_total'), 1)
        finally:
            s.stop()


class Stopping(unittest.TestCase):
    def test_sigterm_finishes_requests_in_flight(self):
        s = Server('--workers', '2')
        try:
            workers = children(s.proc.pid)
            self.assertEqual(len(workers), 2)
            results = []

            def call():
                results.append(s.post_html('<p>in flight</p>', '?fault=sleep:1200'))

            threads = [threading.Thread(target=call) for _ in range(2)]
            for t in threads:
                t.start()
            time.sleep(0.4)
            s.proc.send_signal(signal.SIGTERM)
            time.sleep(0.1)
            with self.assertRaises(OSError):  # no new connections
                s.get('/health')
            for t in threads:
                t.join()
            self.assertEqual([r[0] for r in results], [200, 200])
            self.assertTrue(all(b'in flight' in pdf_text(r[2]).encode() for r in results))
            self.assertEqual(s.proc.wait(10), 0)
            for pid in workers:  # the workers are gone too
                self.assertFalse(os.path.exists(f'/proc/{pid}'), pid)
        finally:
            s.stop()


class CommandLine(unittest.TestCase):
    def test_errors_are_one_line(self):
        busy = socket.socket()
        busy.bind(('127.0.0.1', 0))
        busy.listen()
        # A port another program holds with SO_REUSEPORT is taken too: the service does not
        # share its port.
        shared = socket.socket()
        shared.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        shared.bind(('127.0.0.1', 0))
        shared.listen()
        try:
            cases = [
                (['--listen', 'nope'], 2, "needs HOST:PORT"),
                (['--listen', '127.0.0.1:70000'], 2, 'port from 0 to 65535'),
                (['--max-body', '12X'], 2, 'needs a size'),
                (['--workers', '0'], 2, 'from 1 to 256'),
                (['--temp-dir', '/nonexistent/x'], 1, 'cannot make folders'),
                (['--listen', '127.0.0.1:%d' % busy.getsockname()[1], '--workers', '1'], 1,
                 'cannot listen on'),
                (['--listen', '127.0.0.1:%d' % shared.getsockname()[1], '--workers', '1'], 1,
                 'cannot listen on'),
            ]
            for args, code, says in cases:
                with self.subTest(args=args):
                    r = subprocess.run([BINARY, 'serve', *args], capture_output=True, text=True,
                                       timeout=20)
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertIn(says, r.stderr)
        finally:
            busy.close()
            shared.close()


if __name__ == '__main__':
    unittest.main()
