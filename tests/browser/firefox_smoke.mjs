// A by-hand check of the designer in Firefox (Debian's firefox-esr, headless), over WebDriver
// BiDi, which stock Firefox speaks (playwright-core drives only its own Firefox builds):
//   node --experimental-websocket tests/browser/firefox_smoke.mjs      (after a build)
// It opens the designer on a copy of the invoice example, edits an HTML object, inserts a
// field, previews it, changes the font size and saves, then checks the saved template.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import helpers from "./helpers.cjs";

const FIREFOX = process.env.FIREFOX || "/usr/bin/firefox-esr";
const folder = helpers.makeFolder();
const template = path.join(folder.work, "invoice.xml");
const designer = await helpers.startDesigner(template, folder.config);
const url = designer.url;
const prof = fs.mkdtempSync(path.join(folder.dir, "firefox-"));
const ff = spawn(FIREFOX, ["--headless", "--remote-debugging-port=0", "--profile", prof, "--no-remote"],
                 { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, HOME: folder.dir } });
const wsUrl = await new Promise((res, rej) => {
  let err = "";
  ff.stderr.on("data", (d) => {
    err += d;
    const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(err);
    if (m) res(m[1]);
  });
  ff.once("exit", () => rej(new Error(`firefox ended: ${err}`)));
});
const ws = new WebSocket(`${wsUrl}/session`);
await new Promise((r) => ws.addEventListener("open", r));
let n = 0; const waiting = new Map();
ws.addEventListener("message", (m) => { const j = JSON.parse(m.data); if (j.id && waiting.has(j.id)) { waiting.get(j.id)(j); waiting.delete(j.id); } });
const send = (method, params) => new Promise((r) => { const id = ++n; waiting.set(id, r); ws.send(JSON.stringify({ id, method, params })); });
await send("session.new", { capabilities: {} });
const tree = await send("browsingContext.getTree", {});
const context = tree.result.contexts[0].context;
await send("browsingContext.setViewport", { context, viewport: { width: 1280, height: 800 } });
await send("browsingContext.navigate", { context, url, wait: "complete" });
const ev = async (expr) => { const r = await send("script.evaluate", { expression: expr, target: { context }, awaitPromise: true }); if (r.error || r.result.type === "exception") throw new Error(JSON.stringify(r).slice(0, 600)); return r.result.result.value; };
const until = (cond) => ev(`new Promise((res, rej) => { const t0 = Date.now(); const f = () => { try { if (${cond}) return res(true); } catch (e) {} if (Date.now() - t0 > 10000) return rej(new Error("timeout: ${cond.replace(/"/g, "'")}")); setTimeout(f, 50); }; f(); })`);
try {
  await until(`document.body.dataset.ready === "1"`);
  console.log("boxes:", await ev(`document.querySelectorAll(".box").length`));
  await ev(`document.querySelector(".box[data-name='Item']").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })), true`);
  await until(`document.getElementById("htmlDialog").open`);
  console.log("memo:", await ev(`document.getElementById("Memo").value`));
  await ev(`(() => { const m = document.getElementById("Memo"); m.value = "<b>Firefox</b> "; m.focus(); m.setSelectionRange(m.value.length, m.value.length); return true; })()`);
  await ev(`[...document.querySelectorAll("#DataTree .field")].find(f => f.textContent === "qty").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })), true`);
  console.log("memo after field:", await ev(`document.getElementById("Memo").value`));
  await ev(`document.getElementById("tabHTML").click(), true`);
  await until(`Number(document.getElementById("previewImg").dataset.version || 0) >= 1 && document.getElementById("previewImg").naturalWidth > 0`);
  console.log("preview:", await ev(`document.getElementById("previewImg").naturalWidth + "x" + document.getElementById("previewImg").naturalHeight`));
  const shot = await send("browsingContext.captureScreenshot", { context });
  if (process.env.FIREFOX_SHOT) fs.writeFileSync(process.env.FIREFOX_SHOT, Buffer.from(shot.result.data, "base64"));
  await ev(`document.getElementById("tabDefault").click(), document.getElementById("DefFontSizeComboBox").value = "16", document.getElementById("OkB").click(), true`);
  await until(`!document.getElementById("htmlDialog").open && /Saved/.test(document.getElementById("status").textContent)`);
  const saved = fs.readFileSync(template, "utf8");
  if (!/<b>Firefox<\/b> \[Lines\."qty"\]/.test(saved) || !/name="Item"[^>]*DefFontSize="16"/.test(saved))
    throw new Error("the template was not saved as edited");
  console.log("firefox: the designer opened, edited, previewed and saved the template");
} catch (e) {
  console.error(`firefox: ${e.message}`);
  process.exitCode = 1;
} finally {
  await send("session.end", {}).catch(() => {});
  ff.kill("SIGTERM");
  await designer.stop();
  folder.remove();
}
process.exit(process.exitCode || 0);
