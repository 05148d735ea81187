// The service's web page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core, against norvik-cli serve on a free loopback port.
//
//   node form_test.mjs NORVIK_CLI DATABASE SCREENSHOT_DIR
//
// Types "г муром ул сов", waits for the suggestions, moves through them with the arrows,
// closes them with Esc, opens them again, takes СОВЕТСКАЯ УЛ with Enter, adds ", д 5",
// corrects with the button and reads the code, mark and parts shown; then corrects a
// mistyped address with Enter and reads its doubts. A screenshot of each state goes to
// SCREENSHOT_DIR (browser-*.png). Any request to another address than the service fails
// the test. Prints "N passed, N failed" and exits 1 on a failure.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

const [cli, db, shots] = process.argv.slice(2);
if (!cli || !db || !shots) {
  console.error("usage: node form_test.mjs NORVIK_CLI DATABASE SCREENSHOT_DIR");
  process.exit(2);
}

let passed = 0, failed = 0;
function check(what, ok, detail = "") {
  if (ok) {
    passed++;
    console.log("ok   " + what);
  } else {
    failed++;
    console.log("FAIL " + what + (detail ? ": " + detail : ""));
  }
}

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("chromium is not on PATH (scripts/setup.sh installs it)");
}

// norvik-cli serve on a free port; resolves with the process and its address.
function startService() {
  const serve = spawn(cli, ["--db", db, "serve", "--listen", "127.0.0.1:0", "--workers", "2"],
                      { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the service did not start in 60 s")), 60000);
    serve.on("exit", (code) => reject(new Error("the service ended with status " + code)));
    createInterface({ input: serve.stdout }).once("line", (line) => {
      clearTimeout(timer);
      const m = line.match(/^listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) resolve({ serve, base: m[1] });
      else reject(new Error("unexpected first line: " + line));
    });
  });
}

const profile = mkdtempSync(join(tmpdir(), "norvik-chromium-"));
let service = null, browser = null;
const deadline = setTimeout(() => {
  console.log("FAIL the test did not end within 120 s");
  process.exit(1);
}, 120000);

try {
  service = await startService();
  const { base } = service;
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                     userDataDir: profile, timeout: 60000 });
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 700 });
  // Nothing may be loaded from elsewhere.
  const foreign = [];
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    if (r.url().startsWith(base + "/")) return r.continue();
    foreign.push(r.url());
    r.abort();
  });
  const consoleErrors = [];
  page.on("pageerror", (e) => consoleErrors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });

  await page.goto(base + "/", { waitUntil: "networkidle0" });
  await page.screenshot({ path: join(shots, "browser-1-empty.png") });
  check("the page has the address box and the button",
        (await page.$("#address")) !== null && (await page.$("#correct")) !== null);

  const items = () => page.$$eval("#suggestions li", (lis) => lis.map((li) => li.textContent));
  const listShown = () => page.$eval("#suggestions", (ul) => !ul.hidden && ul.children.length > 0);
  const activeIndex = () => page.$eval("#address", (i) => {
    const id = i.getAttribute("aria-activedescendant");
    return id ? Number(id.replace("suggestion-", "")) : -1;
  });
  const waitForList = () => page.waitForFunction(
    () => { const ul = document.getElementById("suggestions"); return !ul.hidden && ul.children.length > 0; },
    { timeout: 10000 });

  await page.focus("#address");
  await page.keyboard.type("г муром ул сов", { delay: 40 });
  await waitForList();
  const first = await items();
  await page.screenshot({ path: join(shots, "browser-2-suggestions.png") });
  check("the suggestions list СОВЕТСКАЯ УЛ first", first.length > 0 && first[0].includes("СОВЕТСКАЯ УЛ"),
        JSON.stringify(first));
  check("the suggestions name the town", first.every((t) => t.includes("МУРОМ Г")), JSON.stringify(first));
  check("the box says its list is open",
        (await page.$eval("#address", (i) => i.getAttribute("aria-expanded"))) === "true");

  // Arrows move through the list (round), Esc closes it.
  await page.keyboard.press("ArrowDown");
  check("Down chooses the first suggestion", (await activeIndex()) === 0);
  await page.keyboard.press("ArrowDown");
  check("Down again the second", (await activeIndex()) === 1);
  await page.keyboard.press("ArrowUp");
  check("Up goes back to the first", (await activeIndex()) === 0);
  await page.keyboard.press("ArrowUp");
  check("Up from the first goes round to the last", (await activeIndex()) === first.length - 1);
  check("the chosen suggestion is marked selected",
        (await page.$$eval("#suggestions li[aria-selected=true]", (l) => l.length)) === 1);
  await page.screenshot({ path: join(shots, "browser-3-chosen.png") });
  await page.keyboard.press("Escape");
  check("Esc closes the list", !(await listShown()));
  check("Esc leaves the text as typed", (await page.$eval("#address", (i) => i.value)) === "г муром ул сов");

  // Typing again opens it; Down and Enter take СОВЕТСКАЯ УЛ.
  await page.keyboard.press("Backspace");
  await page.keyboard.type("в", { delay: 40 });
  await waitForList();
  const again = await items();
  const wanted = again.findIndex((t) => t.startsWith("СОВЕТСКАЯ УЛ"));
  check("the list is back after typing", wanted >= 0, JSON.stringify(again));
  for (let i = 0; i <= wanted; i++) await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  const picked = await page.$eval("#address", (i) => i.value);
  check("Enter takes the chosen suggestion into the box",
        picked === "602254, ВЛАДИМИРСКАЯ ОБЛ, МУРОМ Г, СОВЕТСКАЯ УЛ", picked);
  check("taking it closes the list", !(await listShown()));
  check("taking it does not correct yet", await page.$eval("#result", (r) => r.hidden));
  await page.screenshot({ path: join(shots, "browser-4-picked.png") });

  await page.keyboard.type(", д 5", { delay: 40 });
  await page.click("#correct");
  await page.waitForFunction(() => !document.getElementById("result").hidden, { timeout: 10000 });
  const shown = await page.evaluate(() => ({
    code: document.getElementById("result-code").textContent,
    mark: document.getElementById("result-mark").textContent,
    markText: document.getElementById("result-mark-text").textContent,
    text: document.getElementById("result-text").textContent,
    parts: Array.from(document.querySelectorAll("#result-parts tbody tr"),
                      (tr) => Array.from(tr.children, (td) => td.textContent)),
    doubtsHidden: document.getElementById("doubts-block").hidden,
  }));
  await page.screenshot({ path: join(shots, "browser-5-result.png"), fullPage: true });
  check("the code shown is СОВЕТСКАЯ УЛ's", shown.code === "330000050000023", shown.code);
  check("the mark shown is 0", shown.mark === "0", shown.mark);
  check("the mark is said in Russian", shown.markText.includes("найден уверенно"), shown.markText);
  check("the result text is the classifier's",
        shown.text === "602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,,", shown.text);
  const partsText = JSON.stringify(shown.parts);
  check("the parts list the street with its code",
        shown.parts.some((p) => p[0] === "Улица" && p[1] === "СОВЕТСКАЯ УЛ" && p[2] === "330000050000023"),
        partsText);
  check("the parts list the town and the house",
        shown.parts.some((p) => p[0] === "Город" && p[1] === "МУРОМ Г") &&
        shown.parts.some((p) => p[0] === "Дом" && p[1] === "5"), partsText);
  check("a sure result has no doubts shown", shown.doubtsHidden);

  // Enter with no suggestion chosen corrects; a doubtful result shows its doubts in Russian.
  await page.$eval("#address", (i) => { i.value = ""; });
  await page.focus("#address");
  await page.keyboard.type("г мурм ул свердлова 1", { delay: 10 });
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.getElementById("result-text").textContent.includes("СВЕРДЛОВА"), { timeout: 10000 });
  const doubtful = await page.evaluate(() => ({
    mark: document.getElementById("result-mark").textContent,
    doubts: Array.from(document.querySelectorAll("#result-doubts li"), (li) => li.textContent),
  }));
  await page.screenshot({ path: join(shots, "browser-6-doubts.png"), fullPage: true });
  check("Enter corrects when no suggestion is chosen", doubtful.mark !== "0", doubtful.mark);
  check("the doubts are said in Russian",
        doubtful.doubts.length > 0 && doubtful.doubts.every((d) => /[а-я]/.test(d) && !/disagrees/.test(d)),
        JSON.stringify(doubtful.doubts));

  check("nothing was loaded from elsewhere", foreign.length === 0, foreign.join(" "));
  check("the page logged no error", consoleErrors.length === 0, consoleErrors.join(" | "));
} catch (e) {
  check("the run itself", false, e && e.stack ? e.stack : String(e));
} finally {
  clearTimeout(deadline);
  if (browser) await browser.close().catch(() => {});
  if (service) service.serve.kill("SIGTERM");
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
