// `pagivo design` as a command: its command line, where it listens, --open and stopping.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { BINARY, makeFolder, startDesigner } = require("./helpers.cjs");

function run(args, env = {}) {
  return spawnSync(BINARY, ["design", ...args], { encoding: "utf8", timeout: 10000, env: { ...process.env, ...env } });
}

test("wrong command lines and unreadable templates are refused with one line", () => {
  const folder = makeFolder();
  try {
    for (const [args, code, message] of [
      [[], 2, /design needs one TEMPLATE/],
      [["a.xml", "b.xml"], 2, /design needs one TEMPLATE/],
      [["-"], 2, /not standard input/],
      [[path.join(folder.work, "invoice.xml"), "--port", "0"], 2, /--port/],
      [[path.join(folder.work, "invoice.xml"), "--port", "70000"], 2, /--port/],
      [[path.join(folder.work, "missing.xml")], 1, /cannot read .*missing\.xml/],
      [[path.join(folder.work, "invoice_lines.csv")], 1, /./],
    ]) {
      const r = run(args, { XDG_CONFIG_HOME: folder.config });
      assert.equal(r.status, code, `${args.join(" ")}: ${r.stderr}`);
      assert.match(r.stderr, message);
      assert.equal(r.stderr.trim().split("\n").length, 1, r.stderr);
      assert.equal(r.stdout, "");
    }
  } finally {
    folder.remove();
  }
});

// The local addresses a port is listened on, from the kernel's table.
function listeners(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, "0");
  const out = [];
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    if (!fs.existsSync(table)) continue;
    for (const line of fs.readFileSync(table, "utf8").split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 3 && f[3] === "0A" && f[1].endsWith(`:${hex}`)) out.push(f[1].split(":")[0]);
    }
  }
  return out;
}

test("it listens on 127.0.0.1 only, --open starts the browser, a taken port is an error, SIGTERM stops it", async () => {
  const folder = makeFolder();
  const bin = path.join(folder.dir, "bin");
  fs.mkdirSync(bin);
  const opened = path.join(folder.dir, "opened.txt");
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\necho "$@" > '${opened}'\n`, { mode: 0o755 });
  const template = path.join(folder.work, "invoice.xml");
  const designer = await startDesigner(template, folder.config, ["--open"],
                                       { PATH: `${bin}:${process.env.PATH}`, XDG_RUNTIME_DIR: folder.dir });
  let launcher = "";
  try {
    const port = Number(new URL(designer.url).port);
    assert.deepEqual(listeners(port), ["0100007F"], "bound to 127.0.0.1 alone");
    for (let i = 0; i < 50 && !fs.existsSync(opened); ++i) await new Promise((r) => setTimeout(r, 50));
    // The browser is given a page, private to the user, that leads on to the address: the
    // token is not in any command line.
    launcher = fs.readFileSync(opened, "utf8").trim();
    assert.doesNotMatch(launcher, new RegExp(designer.token));
    assert.equal(fs.statSync(launcher).mode & 0o077, 0);
    assert.equal(fs.statSync(path.dirname(launcher)).mode & 0o077, 0);
    assert.ok(fs.readFileSync(launcher, "utf8").includes(`url=${designer.url}"`));
    // A second designer on the same port cannot listen.
    const second = run([template, "--port", String(port)], { XDG_CONFIG_HOME: folder.config });
    assert.equal(second.status, 1);
    assert.match(second.stderr, /cannot listen on 127\.0\.0\.1:\d+/);
  } finally {
    const code = await designer.stop("SIGTERM");
    assert.equal(code, 0);
    if (launcher) assert.equal(fs.existsSync(path.dirname(launcher)), false, "the page is removed at the end");
    folder.remove();
  }
});

test("--open without a browser says so and goes on", async () => {
  const folder = makeFolder();
  const empty = path.join(folder.dir, "empty");
  fs.mkdirSync(empty);
  const designer = await startDesigner(path.join(folder.work, "invoice.xml"), folder.config, ["--open"], { PATH: empty });
  try {
    const res = await fetch(`${designer.origin}/api/report`, { headers: { "X-Pagivo-Token": designer.token } });
    assert.equal(res.status, 200);
    assert.match(designer.errors(), /no browser started/);
  } finally {
    assert.equal(await designer.stop(), 0);
    folder.remove();
  }
});
