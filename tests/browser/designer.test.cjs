// The designer in a real browser: headless Chromium on `pagivo design` over a copy of the
// invoice example.
"use strict";

const { test, before, after, beforeEach, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { BINARY, makeFolder, startDesigner, launchBrowser, openDesigner, pdfText } = require("./helpers.cjs");

let browser, context, folder, designer, template;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });
beforeEach(async () => {
  folder = makeFolder();
  template = path.join(folder.work, "invoice.xml");
  designer = await startDesigner(template, folder.config);
  context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
});
afterEach(async () => {
  await context.close();
  const code = await designer.stop();
  assert.equal(code, 0, "Ctrl-C stops the designer cleanly");
  assert.match(designer.output(), /pagivo design: stopped/);
  folder.remove();
});

// The preview as the page shows it (a screenshot of the picture), and its version.
async function preview(page) {
  const shot = await page.locator("#previewImg").screenshot();
  return { version: Number(await page.getAttribute("#previewImg", "data-version") || 0),
           digest: require("node:crypto").createHash("sha256").update(shot).digest("hex") };
}

// Runs an action and waits until the preview has been drawn again after it.
async function newPreview(page, action) {
  const before = Number(await page.getAttribute("#previewImg", "data-version") || 0);
  await action();
  await page.waitForFunction((v) => Number(document.getElementById("previewImg").dataset.version || 0) > v, before);
  return preview(page);
}

function closed(page, id) {
  return page.waitForFunction((i) => !document.getElementById(i).open, id);
}

async function openObject(page, name) {
  const box = page.locator(`.box[data-name='${name}']`);
  await box.click();
  await assert.doesNotReject(page.waitForSelector(`.box.selected[data-name='${name}']`));
  await box.dblclick();
  await page.waitForSelector("#htmlDialog[open]");
}

test("the page shows the template's objects; editing an HTML object and OK save it, and the report renders the change", async () => {
  const page = await openDesigner(context, designer);
  // Every object of the template is a box on the page picture.
  assert.equal(await page.locator(".box").count(), 17);
  assert.ok(await page.evaluate(() => document.getElementById("pageImg").naturalWidth === 794));

  await openObject(page, "Item");
  assert.equal(await page.inputValue("#Memo"), "[Lines.item]");
  // Edit the source, then insert a field from the data tree at the caret.
  await page.fill("#Memo", "<b>Designed</b> ");
  await page.locator("#Memo").press("End");
  await page.locator("#DataTree .field", { hasText: "qty" }).dblclick();
  assert.equal(await page.inputValue("#Memo"), '<b>Designed</b> [Lines."qty"]');
  // Insert Expression: angle brackets become the object's delimiters.
  await page.click("#ExprB");
  await page.fill("#exprText", "<Lines.pos>");
  await page.click("#exprOk");
  await page.waitForFunction(() => document.getElementById("Memo").value.endsWith("[Lines.pos]"));
  await page.locator("#Memo").press("End");
  await page.locator("#Memo").pressSequentially(" pcs");

  // The preview follows the source, the control width and the default font size.
  const first = await newPreview(page, () => page.click("#tabHTML"));
  const wide = await newPreview(page, () => page.check("#WidthToolButton"));
  assert.notEqual(wide.digest, first.digest, "Use Control Width changes the preview");
  const framed = await newPreview(page, () => page.check("#ControlSizeToolButton"));
  assert.notEqual(framed.digest, wide.digest, "Show Control Size draws the object's edges");
  await page.click("#tabDefault");
  // The font size takes digits only.
  await page.fill("#DefFontSizeComboBox", "");
  await page.locator("#DefFontSizeComboBox").pressSequentially("2x0");
  assert.equal(await page.inputValue("#DefFontSizeComboBox"), "20");
  const margin = await page.inputValue("#MarginWidthEdit");
  await page.locator("#MarginWidthEdit").pressSequentially("a-");
  assert.equal(await page.inputValue("#MarginWidthEdit"), margin, "only digits go into a margin");
  const bigger = await newPreview(page, () => page.click("#tabHTML"));
  assert.notEqual(bigger.digest, framed.digest, "the default font size changes the preview");

  await page.click("#OkB");
  await closed(page, "htmlDialog");
  await page.waitForFunction(() => /Saved/.test(document.getElementById("status").textContent));

  const saved = fs.readFileSync(template, "utf8");
  assert.match(saved, /<!\[CDATA\[<b>Designed<\/b> \[Lines\."qty"\]\[Lines\.pos\] pcs\]\]>/);
  assert.match(saved, /name="Item"[^>]*DefFontSize="20"/);
  // The recently used font list is kept in the user's config folder.
  assert.match(fs.readFileSync(path.join(folder.config, "nzoria", "mrufont"), "utf8"), /^Arial\nMonospace\n/);

  // The saved template renders the change.
  const pdf = path.join(folder.dir, "out.pdf");
  execFileSync(BINARY, ["report", template, "-o", pdf, "-q"]);
  const text = pdfText(pdf);
  assert.match(text, /Designed 51 pcs/);
});

test("Cancel after previews leaves the template as it was", async () => {
  const original = fs.readFileSync(template);
  const page = await openDesigner(context, designer);
  await openObject(page, "Letterhead");
  const source = await page.inputValue("#Memo");
  assert.match(source, /Invoice 2026-0042/);
  await page.fill("#Memo", "<h1>Not kept</h1>");
  const a = await newPreview(page, () => page.click("#tabHTML"));
  await page.click("#tabDefault");
  await page.fill("#DefFontSizeComboBox", "30");
  await page.fill("#DefBackgroundColorBox", "#ffcc00");
  const b = await newPreview(page, () => page.click("#tabHTML"));
  assert.notEqual(a.digest, b.digest);
  await page.click("#CancelB");
  await closed(page, "htmlDialog");

  assert.ok(fs.readFileSync(template).equals(original), "the template file is byte for byte the same");
  // The object is as it was: the dialog shows its own source again, and the report runs it.
  await openObject(page, "Letterhead");
  assert.equal(await page.inputValue("#Memo"), source);
  assert.equal(await page.inputValue("#DefFontSizeComboBox"), "12");
  await page.keyboard.press("Escape");
  await closed(page, "htmlDialog");
  await page.click("#previewReportB");
  await page.waitForFunction(() => document.querySelectorAll("#reportPages img").length === 2);
  await page.waitForFunction(() => [...document.querySelectorAll("#reportPages img")].every((i) => i.complete && i.naturalWidth === 794));
  assert.ok(fs.readFileSync(template).equals(original));
});

test("the component editor's menu: Allow Expressions and Hyperlink", async () => {
  const page = await openDesigner(context, designer);
  await page.locator(".box[data-name='Item']").click({ button: "right" });
  await page.waitForSelector("#contextMenu:not([hidden])");
  const items = await page.locator("#contextMenu button").allTextContents();
  assert.deepEqual(items, ["Edit…", "Hyperlink…", "Allow Expressions"]);
  assert.equal(await page.getAttribute("#contextMenu [role=menuitemcheckbox]", "aria-checked"), "true");
  await page.click("#contextMenu [role=menuitemcheckbox]");
  await page.waitForFunction(() => /Saved/.test(document.getElementById("status").textContent));
  assert.match(fs.readFileSync(template, "utf8"), /name="Item"[^>]*AllowExpressions="false"/);

  await page.locator(".box[data-name='Item']").click({ button: "right" });
  await page.click("#contextMenu >> text=Hyperlink…");
  await page.fill("#linkUrl", "https://example.org/items");
  await page.click("#linkOk");
  await page.waitForFunction(() => /example\.org/.test(document.getElementById("objectInfo").textContent));
  assert.match(fs.readFileSync(template, "utf8"), /name="Item"[^>]*URL="https:\/\/example.org\/items"/);
});

test("a field dragged from the data tree goes into the source where it is dropped", async () => {
  const page = await openDesigner(context, designer);
  await openObject(page, "Item");
  await page.fill("#Memo", "");
  await page.locator("#DataTree .field", { hasText: "price" }).dragTo(page.locator("#Memo"));
  await page.waitForFunction(() => document.getElementById("Memo").value !== "");
  assert.equal(await page.inputValue("#Memo"), '[Lines."price"]');
  // A double-click on the HTML page puts nothing in: fields go in on the Source page only.
  await page.click("#tabHTML");
  await page.locator("#DataTree .field", { hasText: "qty" }).dblclick();
  await page.click("#tabSource");
  assert.equal(await page.inputValue("#Memo"), '[Lines."price"]');
});

test("Load reads a file of the template's folder into the source", async () => {
  fs.writeFileSync(path.join(folder.work, "part.html"), "<p>From a file</p>");
  const page = await openDesigner(context, designer);
  await openObject(page, "Item");
  await page.click("#LoadB");
  await page.waitForSelector("#loadDialog[open]");
  assert.deepEqual(await page.locator("#loadFiles option").allTextContents(), ["part.html"]);
  await page.selectOption("#loadFiles", "part.html");
  await page.click("#loadOk");
  await page.waitForFunction(() => document.getElementById("Memo").value === "<p>From a file</p>");
  assert.equal(await page.textContent("#loadedFile"), "part.html");
});

test("a request without the token is refused", async () => {
  const plain = await fetch(`${designer.origin}/`);
  assert.equal(plain.status, 403);
  for (const [p, opts] of [["/api/report", {}], ["/api/ok", { method: "POST", body: '{"id":8}' }],
                           ["/designer.js", {}]]) {
    assert.equal((await fetch(designer.origin + p, opts)).status, 403, p);
    const wrong = designer.token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    assert.equal((await fetch(`${designer.origin}${p}?token=${wrong}`, opts)).status, 403, p);
  }
  assert.equal((await fetch(`${designer.origin}/api/report`, { headers: { "X-Pagivo-Token": designer.token } })).status, 200);
  // A page opened without the token gets nothing.
  const page = await context.newPage();
  const res = await page.goto(`${designer.origin}/`);
  assert.equal(res.status(), 403);
  await page.close();
});

test("a path outside the template's folder is refused", async () => {
  fs.writeFileSync(path.join(folder.dir, "secret.html"), "secret");
  fs.symlinkSync(path.join(folder.dir, "secret.html"), path.join(folder.work, "link.html"));
  const get = (name) => fetch(`${designer.origin}/api/file?${new URLSearchParams({ name, token: designer.token })}`);
  for (const name of ["../secret.html", "/etc/passwd", `${folder.dir}/secret.html`, "link.html",
                      "sub/../../secret.html", "..", "%2e%2e/secret.html"]) {
    const res = await get(name);
    assert.notEqual(res.status, 200, name);
    assert.doesNotMatch(await res.text(), /secret"/, name);
  }
  const ok = await get("invoice_lines.csv");
  assert.equal(ok.status, 200);
  assert.match((await ok.json()).text, /^pos,/);
  // Nor may the dialog name a file outside as the one its text came from.
  const res = await fetch(`${designer.origin}/api/ok`, {
    method: "POST", headers: { "X-Pagivo-Token": designer.token },
    body: JSON.stringify({ id: 8, source: "x", fileName: "../secret.html", fontSize: "12" }) });
  assert.equal(res.status, 400);
});
