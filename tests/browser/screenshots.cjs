// Takes the README's pictures of the designer (docs/images/designer-*.png) on a copy of the
// invoice example. By hand, after a build and one run of tests/browser/run.sh:
//   NODE_PATH=build/browser-node/node_modules node tests/browser/screenshots.cjs [OUT_DIR]
"use strict";

const path = require("node:path");
const { makeFolder, startDesigner, launchBrowser, openDesigner } = require("./helpers.cjs");

async function main() {
  const out = path.resolve(process.argv[2] || path.join(__dirname, "../../docs/images"));
  const folder = makeFolder();
  const designer = await startDesigner(path.join(folder.work, "invoice.xml"), folder.config);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await openDesigner(context, designer);
    await page.locator(".box[data-name='Item']").click({ button: "right" });
    await page.waitForSelector("#contextMenu:not([hidden])");
    await page.screenshot({ path: path.join(out, "designer-page.png") });
    await page.keyboard.press("Escape");

    await page.locator(".box[data-name='Letterhead']").dblclick();
    await page.waitForSelector("#htmlDialog[open]");
    await page.locator("#Memo").press("Control+End");
    await page.locator("#DataTree .field", { hasText: "item" }).click();
    await page.screenshot({ path: path.join(out, "designer-source.png") });

    await page.click("#tabHTML");
    await page.check("#ControlSizeToolButton");
    await page.waitForFunction(() => Number(document.getElementById("previewImg").dataset.version || 0) >= 2);
    await page.screenshot({ path: path.join(out, "designer-preview.png") });

    await page.click("#tabDefault");
    await page.screenshot({ path: path.join(out, "designer-default.png") });
    await page.click("#CancelB");
    await context.close();
  } finally {
    await browser.close();
    await designer.stop();
    folder.remove();
  }
  console.log(`pictures written to ${out}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
