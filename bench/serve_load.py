#!/usr/bin/env python3
"""Load test of pagivo serve (by hand; loopback only, bounded in count and time).

Starts two copies of the server and Debian's nginx as the load balancer in front of them, all
in a temporary folder (nginx gets its own configuration, pid and log files there and listens
on 127.0.0.1 only), sends invoice-sized documents through nginx, and prints the throughput
(documents per second, and per core of CPU time the servers used), latency percentiles, the
failed requests and the workers' memory before and after.

    python3 bench/serve_load.py [--binary build/pagivo] [--requests 10000] [--workers 2]
                                [--clients 8] [--format pdf] [--time-limit 600]
"""
import argparse
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

INVOICE_ROWS = ''.join(
    f'<tr><td>{i}</td><td>Article {i:03d}: oak shelf, {20 + i} cm</td><td class="n">{i % 5 + 1}</td>'
    f'<td class="n">{12.5 * (i % 7 + 1):.2f}</td><td class="n">{12.5 * (i % 7 + 1) * (i % 5 + 1):.2f}</td></tr>'
    for i in range(1, 31))
INVOICE = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Invoice 2027-0042</title>
<style>
body {{ font-family: sans-serif; font-size: 10pt; color: #222 }}
h1 {{ color: #234; font-size: 18pt; margin: 0 0 8px }}
.addr {{ float: left; width: 45% }} .meta {{ float: right; width: 40%; text-align: right }}
table {{ clear: both; width: 100%; border-collapse: collapse; margin-top: 24px }}
th {{ background: #dde4ee; text-align: left; padding: 4px }} td {{ padding: 3px 4px; border-bottom: 1px solid #ccc }}
.n {{ text-align: right }} .total {{ font-weight: bold; font-size: 12pt }}
</style></head><body>
<h1>Invoice 2027-0042</h1>
<div class="addr"><b>Pagivo furniture</b><br>12 Harbour Street<br>1000 Brussels</div>
<div class="meta">Date: 2 January 2027<br>Customer: 4711<br>Due: 1 February 2027</div>
<table><thead><tr><th>#</th><th>Item</th><th class="n">Qty</th><th class="n">Price</th><th class="n">Amount</th></tr></thead>
<tbody>{INVOICE_ROWS}</tbody></table>
<p class="total">Total due: 4,321.00 EUR</p>
<p>Please pay within 30 days to IBAN BE00 0000 0000 0000. Thank you for your order.</p>
</body></html>""".encode()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def start_server(binary, workers, tmp, i):
    d = os.path.join(tmp, f'requests{i}')
    os.mkdir(d)
    p = subprocess.Popen([binary, 'serve', '--listen', '127.0.0.1:0', '--workers', str(workers),
                          '--temp-dir', d], stdout=subprocess.PIPE, text=True)
    port = int(re.search(r':(\d+) ', p.stdout.readline()).group(1))
    return p, port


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


def rss_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        return int(re.search(r'VmRSS:\s+(\d+)', f.read()).group(1))


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def wait_health(port):
    until = time.time() + 20
    while time.time() < until:
        try:
            c = http.client.HTTPConnection('127.0.0.1', port, timeout=2)
            c.request('GET', '/health')
            if c.getresponse().status == 200:
                return
        except OSError:
            pass
        time.sleep(0.05)
    raise RuntimeError(f'nothing healthy on port {port}')


def run_load(port, count, clients, query, deadline):
    """count requests over clients keep-alive connections; returns latencies and failures."""
    lock = threading.Lock()
    left = [count]
    lat, failures = [], []

    def client():
        c = http.client.HTTPConnection('127.0.0.1', port, timeout=60)
        while time.time() < deadline:
            with lock:
                if left[0] == 0:
                    break
                left[0] -= 1
            t = time.perf_counter()
            try:
                c.request('POST', '/render' + query, INVOICE, {'Content-Type': 'text/html'})
                r = c.getresponse()
                body = r.read()
                ok = r.status == 200 and len(body) > 1000
            except OSError as e:
                ok, body = False, str(e).encode()
                c.close()
                c = http.client.HTTPConnection('127.0.0.1', port, timeout=60)
            dt = time.perf_counter() - t
            with lock:
                lat.append(dt)
                if not ok:
                    failures.append(body[:200])
        c.close()

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return lat, failures


def pct(sorted_lat, p):
    return sorted_lat[min(len(sorted_lat) - 1, int(round(p / 100 * (len(sorted_lat) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', default=os.path.join(os.path.dirname(__file__), '..', 'build',
                                                     'pagivo'))
    ap.add_argument('--requests', type=int, default=10000)
    ap.add_argument('--workers', type=int, default=2, help='workers of each of the two servers')
    ap.add_argument('--clients', type=int, default=8)
    ap.add_argument('--format', default='pdf', choices=['pdf', 'png'])
    ap.add_argument('--time-limit', type=float, default=600)
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    tmp = tempfile.mkdtemp(prefix='pagivo-load-')
    procs = []
    nginx = None
    try:
        servers = [start_server(binary, a.workers, tmp, i) for i in range(2)]
        procs = [p for p, _ in servers]
        for _, port in servers:
            wait_health(port)
        lb = free_port()
        upstream = ''.join(f'    server 127.0.0.1:{port};\n' for _, port in servers)
        conf = os.path.join(tmp, 'nginx.conf')
        with open(conf, 'w') as f:
            f.write(f"""worker_processes 2;
pid {tmp}/nginx.pid;
error_log {tmp}/nginx-error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  client_body_temp_path {tmp}/body; proxy_temp_path {tmp}/proxy;
  fastcgi_temp_path {tmp}/fastcgi; uwsgi_temp_path {tmp}/uwsgi; scgi_temp_path {tmp}/scgi;
  client_max_body_size 32m;
  upstream pagivo {{
{upstream}    keepalive 32;
  }}
  server {{
    listen 127.0.0.1:{lb};
    location / {{
      proxy_pass http://pagivo;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_read_timeout 60s;
    }}
  }}
}}
""")
        nginx = subprocess.Popen(['nginx', '-p', tmp, '-c', conf, '-e', f'{tmp}/nginx-error.log',
                                  '-g', 'daemon off;'])
        wait_health(lb)
        query = '' if a.format == 'pdf' else '?format=png&single-page=1'
        deadline = time.time() + a.time_limit
        # Warm-up: every worker has rendered a few before memory is first taken.
        lat, failures = run_load(lb, 200, a.clients, query, deadline)
        workers = [w for p in procs for w in children(p.pid)]
        all_pids = [p.pid for p in procs] + workers
        rss0 = {w: rss_kb(w) for w in workers}
        parents0 = [rss_kb(p.pid) for p in procs]
        cpu0 = sum(cpu_seconds(p) for p in all_pids)
        t0 = time.perf_counter()
        # Two halves, memory taken after each: growth from the middle to the end is what a
        # leak would show (the first half also warms the server's threads and heap arenas).
        half = a.requests // 2
        lat, failures = run_load(lb, half, a.clients, query, deadline)
        mid_workers = {w: rss_kb(w) for w in workers if os.path.exists(f'/proc/{w}')}
        mid_parents = [rss_kb(p.pid) for p in procs]
        lat2, failures2 = run_load(lb, a.requests - half, a.clients, query, deadline)
        lat += lat2
        failures += failures2
        wall = time.perf_counter() - t0
        cpu = sum(cpu_seconds(p) for p in all_pids) - cpu0
        workers_after = [w for p in procs for w in children(p.pid)]
        rss1 = {w: rss_kb(w) for w in workers_after if w in rss0}
        parents1 = [rss_kb(p.pid) for p in procs]
        lat.sort()
        n = len(lat)
        print(f'{n} requests ({a.format}, invoice of {len(INVOICE)} bytes, 30 rows) through nginx '
              f'to 2 servers x {a.workers} workers, {a.clients} clients')
        print(f'failed: {len(failures)}' + (f' (first: {failures[0]!r})' if failures else ''))
        if n < a.requests:
            print(f'stopped by the time limit after {n} of {a.requests}')
        print(f'wall {wall:.1f} s: {n / wall:.1f} documents/s; server CPU {cpu:.1f} s: '
              f'{n / cpu:.1f} documents per CPU-second (per core)')
        print('latency ms: p50 %.1f  p90 %.1f  p99 %.1f  max %.1f' % tuple(
            1000 * x for x in (pct(lat, 50), pct(lat, 90), pct(lat, 99), lat[-1])))
        print('worker RSS MiB after warm-up -> half -> end: ' + ', '.join(
            f'{rss0[w] / 1024:.1f} -> {mid_workers.get(w, 0) / 1024:.1f} -> {rss1[w] / 1024:.1f}'
            for w in rss1))
        print('server RSS MiB after warm-up -> half -> end: ' + ', '.join(
            f'{x / 1024:.1f} -> {m / 1024:.1f} -> {y / 1024:.1f}'
            for x, m, y in zip(parents0, mid_parents, parents1)))
        replaced = len(set(workers) ^ set(workers_after))
        print(f'workers replaced: {replaced // 2}')
        return 1 if failures or n < a.requests else 0
    finally:
        if nginx:
            nginx.send_signal(signal.SIGQUIT)
            nginx.wait(10)
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            p.wait(20)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
