// The Pagivo designer page. Plain JavaScript: the program answers every request (see
// src/report/designer_service.h); the page draws nothing the engine does not draw itself.
"use strict";

const TOKEN = new URLSearchParams(location.search).get("token") || "";
const $ = (id) => document.getElementById(id);

// ---- talking to the program -----------------------------------------------------------------

function apiUrl(path, params = {}) {
  const q = new URLSearchParams(params);
  q.set("token", TOKEN);
  return `${path}?${q}`;
}

async function api(path, { method = "GET", body, params, as = "json" } = {}) {
  const res = await fetch(path + (params ? `?${new URLSearchParams(params)}` : ""), {
    method,
    headers: { "X-Pagivo-Token": TOKEN, ...(body ? { "Content-Type": "application/json" } : {}) },
    body: body ? JSON.stringify(body) : undefined,
    cache: "no-store",
  });
  if (!res.ok) {
    let msg = `${res.status} ${res.statusText}`;
    try { msg = (await res.json()).error || msg; } catch (_) { /* not JSON */ }
    throw new Error(msg);
  }
  return as === "blob" ? res.blob() : res.json();
}

function status(text, isError = false) {
  const s = $("status");
  s.textContent = text;
  s.classList.toggle("error", isError);
}

// ---- the report page --------------------------------------------------------------------------

const state = { report: null, page: 0, selected: -1, pictureVersion: 0 };

async function loadReport() {
  state.report = await api("/api/report");
  const r = state.report;
  $("fileName").textContent = r.file + (r.title ? ` — ${r.title}` : "");
  document.title = `${r.file} · Pagivo designer`;
  const tabs = $("pageTabs");
  tabs.replaceChildren();
  if (r.pages.length > 1)
    r.pages.forEach((_, i) => {
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = `Page ${i + 1}`;
      b.setAttribute("aria-current", String(i === state.page));
      b.addEventListener("click", () => { state.page = i; showPage(); loadReportTabs(); });
      tabs.append(b);
    });
  if (r.dataError) status(`Data: ${r.dataError}`, true);
  await showPage();
}

function loadReportTabs() {
  [...$("pageTabs").children].forEach((b, i) => b.setAttribute("aria-current", String(i === state.page)));
}

function objectById(id) {
  for (const p of state.report.pages)
    for (const b of p.bands)
      for (const o of b.objects) if (o.id === id) return { object: o, band: b };
  return null;
}

async function showPage() {
  const page = state.report.pages[state.page];
  if (!page) return;
  const img = $("pageImg");
  const sheet = $("sheet");
  sheet.style.width = `${page.width}px`;
  sheet.style.height = `${page.height}px`;
  const loaded = new Promise((resolve) => {
    img.onload = resolve;
    img.onerror = () => { status("The page picture could not be drawn", true); resolve(); };
  });
  img.src = apiUrl("/api/page.png", { page: state.page, v: ++state.pictureVersion });
  const boxes = $("boxes");
  boxes.replaceChildren();
  for (const band of page.bands)
    for (const o of band.objects) {
      const d = document.createElement("div");
      d.className = "box" + (o.html ? " html" : "") + (o.id === state.selected ? " selected" : "");
      d.dataset.id = o.id;
      d.dataset.name = o.name;
      d.tabIndex = 0;
      d.setAttribute("role", "button");
      d.setAttribute("aria-label", `${o.name || o.class} (${o.class})`);
      Object.assign(d.style, { left: `${o.left}px`, top: `${o.top}px`,
                               width: `${Math.max(o.width, 2)}px`, height: `${Math.max(o.height, 2)}px` });
      const tag = document.createElement("span");
      tag.className = "tag";
      tag.textContent = o.name || o.class;
      d.append(tag);
      d.addEventListener("click", (e) => { e.stopPropagation(); select(o.id); });
      d.addEventListener("dblclick", (e) => { e.stopPropagation(); select(o.id); if (o.html) openDialog(o.id); });
      d.addEventListener("keydown", (e) => { if (e.key === "Enter" && o.html) openDialog(o.id); });
      d.addEventListener("contextmenu", (e) => { e.preventDefault(); select(o.id); showContextMenu(o.id, e.clientX, e.clientY); });
      boxes.append(d);
    }
  await loaded;
  document.body.dataset.picture = String(state.pictureVersion);
}

function select(id) {
  state.selected = id;
  for (const d of $("boxes").children) d.classList.toggle("selected", Number(d.dataset.id) === id);
  const found = objectById(id);
  const info = $("objectInfo");
  info.replaceChildren();
  $("objectMenu").replaceChildren();
  $("editObjectB").disabled = !(found && found.object.html);
  if (!found) return;
  const { object: o, band } = found;
  const dl = document.createElement("dl");
  const rows = [["Name", o.name], ["Class", o.class], ["Band", band.name],
                ["Left", o.left], ["Top", o.top - band.top], ["Width", o.width], ["Height", o.height]];
  if (o.html) rows.push(["Allow Expressions", o.allowExpressions ? "yes" : "no"], ["Hyperlink", o.url || "—"]);
  for (const [k, v] of rows) {
    const dt = document.createElement("dt"); dt.textContent = k;
    const dd = document.createElement("dd"); dd.textContent = String(v);
    dl.append(dt, dd);
  }
  info.append(dl);
  if (o.html) fillMenu(id, $("objectMenu"), false);
}

// ---- the component editor's menu --------------------------------------------------------------

async function fillMenu(id, into, popup) {
  let menu;
  try { menu = await api("/api/menu", { params: { id } }); } catch (e) { status(e.message, true); return; }
  into.replaceChildren();
  const add = (caption, role, run, checked) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = caption;
    if (popup) b.setAttribute("role", role);
    if (role === "menuitemcheckbox") b.setAttribute("aria-checked", String(checked));
    b.addEventListener("click", () => { hideContextMenu(); run(); });
    into.append(b);
    return b;
  };
  if (menu.hasEditor) add("Edit…", "menuitem", () => openDialog(id));
  for (const item of menu.items) {
    if (item.caption === "-") { if (popup) into.append(document.createElement("hr")); continue; }
    if (item.tag === 50) add(item.caption + "…", "menuitem", () => editHyperlink(id));
    else if (item.tag === 1)
      add(popup ? item.caption : `${item.checked ? "☑" : "☐"} ${item.caption}`, "menuitemcheckbox",
          () => runMenu(id, { tag: 1, checked: !item.checked }), item.checked).dataset.tag = "1";
    else add(item.caption, "menuitem", () => runMenu(id, { tag: item.tag, checked: !item.checked }));
  }
}

async function runMenu(id, what) {
  try {
    const r = await api("/api/menu", { method: "POST", body: { id, ...what } });
    const found = objectById(id);
    if (found) { found.object.allowExpressions = r.allowExpressions; found.object.url = r.url; }
    status(r.done ? "Saved." : "Nothing to change.");
    select(id);
  } catch (e) { status(e.message, true); }
}

function showContextMenu(id, x, y) {
  const m = $("contextMenu");
  if (!objectById(id)?.object.html) { m.hidden = true; return; }
  fillMenu(id, m, true).then(() => {
    m.hidden = false;
    m.style.left = `${Math.min(x, innerWidth - m.offsetWidth - 4)}px`;
    m.style.top = `${Math.min(y, innerHeight - m.offsetHeight - 4)}px`;
    m.querySelector("button")?.focus();
  });
}
function hideContextMenu() { $("contextMenu").hidden = true; }
document.addEventListener("click", (e) => { if (!$("contextMenu").contains(e.target)) hideContextMenu(); });
document.addEventListener("keydown", (e) => { if (e.key === "Escape") hideContextMenu(); });

function editHyperlink(id) {
  const d = $("linkDialog");
  $("linkUrl").value = objectById(id)?.object.url || "";
  $("linkOk").onclick = () => { d.close(); runMenu(id, { tag: 50, url: $("linkUrl").value.trim() }); };
  $("linkCancel").onclick = () => d.close();
  d.showModal();
}

// ---- the HTML dialog --------------------------------------------------------------------------

const dlg = { id: -1, data: null, fileName: "", previewVersion: 0, previewBusy: null, pending: false, lastBox: "" };

function setDigitsOnly(input) {
  // The key filter: digits only (typed, pasted or dropped).
  input.addEventListener("beforeinput", (e) => {
    if (e.data != null && /[^0-9]/.test(e.data)) e.preventDefault();
  });
  input.addEventListener("input", () => {
    const v = input.value.replace(/[^0-9]/g, "");
    if (v !== input.value) input.value = v;
  });
}

function fillList(list, items) {
  list.replaceChildren(...items.map((t) => { const o = document.createElement("option"); o.value = t; return o; }));
}

const COMMON_FONTS = ["Arial", "Courier New", "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                      "Helvetica", "Liberation Mono", "Liberation Sans", "Liberation Serif",
                      "Times New Roman", "Verdana"];

async function openDialog(id) {
  let data;
  try { data = await api("/api/object", { params: { id } }); } catch (e) { status(e.message, true); return; }
  dlg.id = id;
  dlg.data = data;
  dlg.fileName = data.fileName || "";
  $("dlgCaption").textContent = `${data.caption}: ${data.name}`;
  applyTexts(data.texts);
  // The source editor's font, as the designer's settings give it (points).
  $("Memo").style.fontFamily = `"${data.memoFont.name.replace(/["\\]/g, "")}", "DejaVu Sans Mono", monospace`;
  $("Memo").style.fontSize = `${Math.round(data.memoFont.size * 96 / 72)}px`;
  const memo = $("Memo");
  memo.value = data.source;
  $("loadedFile").textContent = dlg.fileName;
  $("DefBackgroundColorBox").value = data.background;
  $("DefFontColorColorBox").value = data.fontColor;
  $("DefHotSpotColorColorBox").value = data.hotSpotColor;
  $("DefFontNameComboBox").value = data.fontName;
  $("DefPreFontNameComboBox").value = data.preFontName;
  $("DefFontSizeComboBox").value = data.fontSize;
  $("MarginWidthEdit").value = data.marginWidth;
  $("MarginHeightEdit").value = data.marginHeight;
  // The recently used fonts first, then the common ones.
  const fonts = [...data.recentFonts];
  for (const f of COMMON_FONTS) if (!fonts.some((g) => g.toLowerCase() === f.toLowerCase())) fonts.push(f);
  fillList($("fontList"), fonts);
  fillList($("sizeList"), data.fontSizes);
  buildDataTree(data);
  $("dlgError").textContent = "";
  showTab("SourceTabSheet");
  $("htmlDialog").showModal();
  memo.focus();
  memo.setSelectionRange(0, 0);
  memo.scrollTop = 0;
}

// The dialog's captions and hints from the program's texts (by control name).
const CAPTIONS = { SourceTabSheet: "tabSource", HTMLTabSheet: "tabHTML", DefaultTabSheet: "tabDefault" };
const LABELS = { DefBackgroundLabel: "DefBackgroundColorBox", DefFontColorLabel: "DefFontColorColorBox",
                 DefFontNameLabel: "DefFontNameComboBox", DefFontSizeLabel: "DefFontSizeComboBox",
                 DefHotSpotColorLabel: "DefHotSpotColorColorBox", DefPreFontNameLabel: "DefPreFontNameComboBox",
                 MarginWidthLabel: "MarginWidthEdit", MarginHeightLabel: "MarginHeightEdit" };
const HINTS = ["LoadB", "CancelB", "OkB", "ExprB", "AggregateB", "WordWrapB", "WidthToolButton", "ControlSizeToolButton"];

function applyTexts(texts) {
  for (const [name, id] of Object.entries(CAPTIONS)) if (texts[name]?.caption) $(id).textContent = texts[name].caption;
  for (const [name, id] of Object.entries(LABELS)) {
    const label = document.querySelector(`label[for=${id}]`);
    if (label && texts[name]?.caption) label.textContent = texts[name].caption;
  }
  for (const name of HINTS) {
    const hint = texts[name]?.hint;
    if (!hint) continue;
    const el = $(name);
    (el.closest("label.check") || el).title = hint;
  }
}

function buildDataTree(data) {
  const tree = $("DataTree");
  tree.replaceChildren();
  for (const ds of state.report.dataSets) {
    const det = document.createElement("details");
    det.open = true;
    const sum = document.createElement("summary");
    sum.textContent = ds.name;
    det.append(sum);
    const exprs = data.fieldExpressions[ds.name] || {};
    for (const f of ds.fields) {
      const div = document.createElement("div");
      div.className = "field";
      div.textContent = f;
      div.draggable = true;
      div.dataset.dataset = ds.name;
      div.dataset.field = f;
      div.dataset.expression = exprs[f] || "";
      div.addEventListener("click", () => {
        tree.querySelectorAll(".field.selected").forEach((n) => n.classList.remove("selected"));
        div.classList.add("selected");
      });
      div.addEventListener("dblclick", () => {
        // Only on the Source page, as the dialog does.
        if (activeTab() !== "SourceTabSheet" || !div.dataset.expression) return;
        insertIntoMemo(div.dataset.expression);
      });
      div.addEventListener("dragstart", (e) => {
        e.dataTransfer.setData("text/plain", div.dataset.expression);
        e.dataTransfer.effectAllowed = "copy";
      });
      det.append(div);
    }
    if (!ds.fields.length) {
      const none = document.createElement("div");
      none.className = "hint field";
      none.textContent = "(no fields read)";
      det.append(none);
    }
    tree.append(det);
  }
}

function insertIntoMemo(text) {
  const memo = $("Memo");
  memo.focus();
  // insertText keeps the editor's undo; setRangeText where it is not offered.
  if (!document.execCommand("insertText", false, text)) {
    memo.setRangeText(text, memo.selectionStart, memo.selectionEnd, "end");
    memo.dispatchEvent(new Event("input"));
  }
}

function activeTab() {
  return [...document.querySelectorAll("#PageControl1 [role=tab]")].find((t) => t.getAttribute("aria-selected") === "true").dataset.page;
}

function showTab(page) {
  for (const t of document.querySelectorAll("#PageControl1 [role=tab]")) {
    const on = t.dataset.page === page;
    t.setAttribute("aria-selected", String(on));
    $(t.dataset.page).hidden = !on;
  }
  if (page === "HTMLTabSheet") paintPreview();
}

// The dialog's state as the program takes it.
function formState() {
  const box = $("HTMLPaintBox");
  return {
    id: dlg.id,
    source: $("Memo").value,
    fileName: dlg.fileName,
    background: $("DefBackgroundColorBox").value,
    fontColor: $("DefFontColorColorBox").value,
    hotSpotColor: $("DefHotSpotColorColorBox").value,
    fontName: $("DefFontNameComboBox").value.trim(),
    preFontName: $("DefPreFontNameComboBox").value.trim(),
    fontSize: $("DefFontSizeComboBox").value.trim(),
    marginWidth: $("MarginWidthEdit").value.trim() || "0",
    marginHeight: $("MarginHeightEdit").value.trim() || "0",
    wordWrap: $("WordWrapB").checked,
    useControlWidth: $("WidthToolButton").checked,
    showControlSize: $("ControlSizeToolButton").checked,
    boxWidth: Math.max(1, Math.floor(box.clientWidth) || 400),
    boxHeight: Math.max(1, Math.floor(box.clientHeight) || 300),
  };
}

function checkForm() {
  const size = $("DefFontSizeComboBox").value.trim();
  if (!/^[0-9]+$/.test(size) || Number(size) < 1) {
    showTab("DefaultTabSheet");
    $("DefFontSizeComboBox").focus();
    throw new Error("The default font size must be a whole number of at least 1.");
  }
}

async function paintPreview() {
  // One preview at a time; a change while one is drawn asks for another afterwards.
  if (dlg.previewBusy) { dlg.pending = true; return dlg.previewBusy; }
  dlg.previewBusy = (async () => {
    do {
      dlg.pending = false;
      try {
        checkForm();
        const form = formState();
        dlg.lastBox = `${form.boxWidth}x${form.boxHeight}`;
        const blob = await api("/api/preview", { method: "POST", body: form, as: "blob" });
        const img = $("previewImg");
        const old = img.src;
        await new Promise((resolve) => { img.onload = resolve; img.onerror = resolve; img.src = URL.createObjectURL(blob); });
        if (old.startsWith("blob:")) URL.revokeObjectURL(old);
        img.dataset.version = String(++dlg.previewVersion);
        $("dlgError").textContent = "";
      } catch (e) {
        $("dlgError").textContent = e.message;
      }
    } while (dlg.pending);
    dlg.previewBusy = null;
  })();
  return dlg.previewBusy;
}

async function closeDialog(ok) {
  try {
    if (ok) {
      checkForm();
      await api("/api/ok", { method: "POST", body: formState() });
    } else {
      await api("/api/cancel", { method: "POST", body: { id: dlg.id } });
    }
  } catch (e) {
    $("dlgError").textContent = e.message;
    if (ok) return;  // the dialog stays open with what the user typed
  }
  $("htmlDialog").close();
  status(ok ? "Saved." : "Closed without changes.");
  if (ok) {
    await loadReport();
    select(dlg.id);
  }
}

function insertExpression() {
  const d = $("exprDialog");
  const pick = $("exprPick");
  pick.replaceChildren(new Option("(a field, variable or function)", ""));
  for (const ds of state.report.dataSets)
    for (const f of ds.fields) pick.append(new Option(`${ds.name}."${f}"`, `${ds.name}."${f.replace(/"/g, '""')}"`));
  for (const v of state.report.variables) pick.append(new Option(v, v));
  for (const p of state.report.parameters) pick.append(new Option(`Param('${p}')`, `Param('${p.replace(/'/g, "''")}')`));
  for (const f of ["Page", "TotalPages", "Date", "Time", "Line"]) pick.append(new Option(f, f));
  pick.onchange = () => {
    if (!pick.value) return;
    const t = $("exprText");
    t.setRangeText(pick.value, t.selectionStart, t.selectionEnd, "end");
    t.focus();
    pick.value = "";
  };
  $("exprText").value = "";
  $("exprCancel").onclick = () => d.close();
  $("exprOk").onclick = async () => {
    const expression = $("exprText").value.trim();
    d.close();
    if (!expression) return;
    try {
      const r = await api("/api/expression", { method: "POST", body: { id: dlg.id, expression } });
      if (r.text) insertIntoMemo(r.text);
    } catch (e) { $("dlgError").textContent = e.message; }
  };
  d.showModal();
  $("exprText").focus();
}

function insertAggregate() {
  const d = $("aggDialog");
  const fields = [];
  for (const ds of state.report.dataSets) for (const f of ds.fields) fields.push(`${ds.name}."${f}"`);
  fillList($("aggFields"), [...fields, ...state.report.variables]);
  const band = $("aggBand");
  band.replaceChildren(new Option("(where it stands)", ""), ...state.report.dataBands.map((b) => new Option(b, b)));
  $("aggCancel").onclick = () => d.close();
  $("aggOk").onclick = async () => {
    d.close();
    try {
      const r = await api("/api/aggregate", { method: "POST", body: {
        id: dlg.id, function: $("aggFunction").value, expression: $("aggExpr").value.trim(),
        band: band.value, reset: $("aggReset").value } });
      if (r.text) insertIntoMemo(r.text);
    } catch (e) { $("dlgError").textContent = e.message; }
  };
  d.showModal();
}

async function loadFromFile() {
  const d = $("loadDialog");
  const list = $("loadFiles");
  const refill = async () => {
    try {
      const r = await api("/api/files", { params: { filter: $("loadFilter").value } });
      list.replaceChildren(...r.files.map((f) => new Option(f, f)));
    } catch (e) { status(e.message, true); }
  };
  $("loadFilter").onchange = refill;
  await refill();
  const open = async () => {
    const name = list.value;
    if (!name) return;
    d.close();
    try {
      const r = await api("/api/file", { params: { name } });
      $("Memo").value = r.text;
      $("Memo").setSelectionRange(0, 0);
      dlg.fileName = r.name;
      $("loadedFile").textContent = r.name;
      if (activeTab() === "HTMLTabSheet") paintPreview();
    } catch (e) { $("dlgError").textContent = e.message; }
  };
  list.ondblclick = open;
  $("loadOk").onclick = open;
  $("loadCancel").onclick = () => d.close();
  d.showModal();
}

// ---- the whole report -----------------------------------------------------------------------

async function previewReport() {
  const d = $("reportDialog");
  const pages = $("reportPages");
  pages.replaceChildren();
  $("reportInfo").textContent = "running…";
  d.showModal();
  try {
    const r = await api("/api/run", { method: "POST", body: {} });
    $("reportInfo").textContent = `${r.pages.length} page${r.pages.length === 1 ? "" : "s"}`;
    r.pages.forEach((p, i) => {
      const img = document.createElement("img");
      img.loading = i < 2 ? "eager" : "lazy";
      img.width = p.width;
      img.height = p.height;
      img.alt = `Page ${i + 1}`;
      img.src = apiUrl("/api/run/page.png", { page: i, v: Date.now() });
      pages.append(img);
    });
  } catch (e) {
    $("reportInfo").textContent = "";
    const p = document.createElement("p");
    p.className = "error";
    p.textContent = e.message;
    pages.append(p);
  }
}

// ---- wiring -----------------------------------------------------------------------------------

function wire() {
  for (const t of document.querySelectorAll("#PageControl1 [role=tab]"))
    t.addEventListener("click", () => showTab(t.dataset.page));
  $("OkB").addEventListener("click", () => closeDialog(true));
  $("CancelB").addEventListener("click", () => closeDialog(false));
  $("htmlDialog").addEventListener("cancel", (e) => { e.preventDefault(); closeDialog(false); });
  $("htmlDialog").addEventListener("keydown", (e) => {
    if (e.key === "F1") { e.preventDefault(); status("Help: docs/designer.md describes the dialog."); }
  });
  $("LoadB").addEventListener("click", loadFromFile);
  $("ExprB").addEventListener("click", insertExpression);
  $("AggregateB").addEventListener("click", insertAggregate);
  $("WordWrapB").addEventListener("change", () => {
    const memo = $("Memo");
    memo.classList.toggle("wrap", $("WordWrapB").checked);
    memo.setAttribute("wrap", $("WordWrapB").checked ? "soft" : "off");
  });
  $("WidthToolButton").addEventListener("change", paintPreview);
  $("ControlSizeToolButton").addEventListener("change", paintPreview);
  for (const id of ["DefFontSizeComboBox", "MarginWidthEdit", "MarginHeightEdit"]) setDigitsOnly($(id));
  for (const b of document.querySelectorAll(".updown button"))
    b.addEventListener("click", () => {
      const input = $(b.dataset.for);
      const v = Math.min(10000, Math.max(0, (parseInt(input.value, 10) || 0) + Number(b.dataset.step)));
      input.value = String(v);
    });
  for (const id of ["MarginWidthEdit", "MarginHeightEdit"])
    $(id).addEventListener("keydown", (e) => {
      if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
      e.preventDefault();
      const v = Math.min(10000, Math.max(0, (parseInt(e.target.value, 10) || 0) + (e.key === "ArrowUp" ? 1 : -1)));
      e.target.value = String(v);
    });
  let resizeTimer = 0;
  new ResizeObserver(() => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      const box = $("HTMLPaintBox");
      if (!$("htmlDialog").open || activeTab() !== "HTMLTabSheet") return;
      if (`${box.clientWidth}x${box.clientHeight}` !== dlg.lastBox) paintPreview();
    }, 150);
  }).observe($("HTMLPaintBox"));
  $("editObjectB").addEventListener("click", () => { if (state.selected >= 0) openDialog(state.selected); });
  $("previewReportB").addEventListener("click", previewReport);
  $("reportClose").addEventListener("click", () => $("reportDialog").close());
  $("canvas").addEventListener("click", () => select(-1));
}

wire();
loadReport().then(() => { document.body.dataset.ready = "1"; }, (e) => status(e.message, true));
