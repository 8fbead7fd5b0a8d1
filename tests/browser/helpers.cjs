// Shared by the browser tests and the screenshot script: a copy of an example folder, a
// running `pagivo design` on it, and headless Chromium.
"use strict";

const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const BINARY = process.env.PAGIVO_BINARY || path.resolve(__dirname, "../../build/pagivo");
const EXAMPLES = process.env.PAGIVO_EXAMPLES || path.resolve(__dirname, "../../examples/report");

// A fresh folder with the example report files and a config folder of its own.
function makeFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pagivo-design-test-"));
  const work = path.join(dir, "report");
  fs.cpSync(EXAMPLES, work, { recursive: true });
  fs.mkdirSync(path.join(dir, "config"));
  return { dir, work, config: path.join(dir, "config"),
           remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Starts `pagivo design TEMPLATE` and resolves with its address once it prints it.
function startDesigner(template, config, args = [], env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, ["design", template, ...args], {
      env: { ...process.env, XDG_CONFIG_HOME: config, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "", err = "";
    const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error(`no address printed: ${out}${err}`)); }, 15000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({
          child, url: m[1], origin: `http://127.0.0.1:${m[2]}`, token: m[3],
          output: () => out,
          errors: () => err,
          // Ctrl-C, as a user stops it (or another signal); resolves with the exit code.
          stop: (signal = "SIGINT") => new Promise((done) => {
            if (child.exitCode !== null) return done(child.exitCode);
            child.once("exit", (code) => done(code));
            child.kill(signal);
          }),
        });
      }
    });
    child.stderr.on("data", (d) => { err += d; });
    child.once("exit", (code) => { clearTimeout(timer); reject(new Error(`pagivo design ended (${code}): ${err}`)); });
  });
}

async function launchBrowser() {
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
}

// The designer page, loaded and drawn.
async function openDesigner(context, designer) {
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  await page.goto(designer.url);
  await page.waitForSelector("body[data-ready='1']");
  return page;
}

function pdfText(pdf) {
  return execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
}

module.exports = { BINARY, makeFolder, startDesigner, launchBrowser, openDesigner, pdfText };
