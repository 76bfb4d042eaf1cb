// Browser checks of the outcome report in headless chromium:
//   node outcome_report.js <report.html> <modules folder> <chromium>
// The page is served from a test address; it needs nothing else (its tab
// script is its own), so every other request is aborted and fails the
// check. Prints the failures and ends with status 1 when there are any.
'use strict';
const fs = require('fs');
const path = require('path');

const [page_file, modules, chromium_path] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, 'playwright-core'));

const PAGE_URL = 'http://report.test/outcome.html';
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

async function tab_state(page) {
  return page.evaluate(() => ({
    shown: [...document.querySelectorAll('.tab_content')]
      .filter((d) => getComputedStyle(d).display !== 'none').map((d) => d.id),
    active: [...document.querySelectorAll('ul.tabs li')]
      .map((li, i) => (li.classList.contains('active') ? i + 1 : 0)).filter((i) => i),
  }));
}

(async () => {
  const browser = await chromium.launch({
    executablePath: chromium_path, headless: true, args: ['--no-sandbox'],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => failures.push('page error: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') failures.push('console: ' + m.text()); });
    await page.route('**/*', (route) => {
      const url = route.request().url();
      if (url === PAGE_URL) {
        return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8',
                               body: fs.readFileSync(page_file) });
      }
      failures.push('unexpected request: ' + url);
      return route.abort();
    });
    await page.goto(PAGE_URL, { waitUntil: 'load' });
    check(await page.$$eval('script[src], link[href]', (e) => e.length) === 0,
          'the page loads a script or style from elsewhere');
    check(await page.title() === 'A run <b>title</b> & more', 'title: ' + await page.title());

    // At load only the first division shows and the first tab is active.
    let state = await tab_state(page);
    check(JSON.stringify(state) === '{"shown":["tab1"],"active":[1]}',
          'at load: ' + JSON.stringify(state));

    // Each tab shows only its division once the fade is over.
    for (const k of [2, 3, 4, 1]) {
      await page.click(`ul.tabs li:nth-child(${k}) a`);
      await page.waitForFunction((id) => {
        const d = document.getElementById(id);
        return getComputedStyle(d).display !== 'none' && getComputedStyle(d).opacity === '1';
      }, `tab${k}`, { timeout: 5000 });
      state = await tab_state(page);
      check(JSON.stringify(state) === `{"shown":["tab${k}"],"active":[${k}]}`,
            `after tab ${k}: ` + JSON.stringify(state));
      check(page.url() === PAGE_URL, 'the click followed its link: ' + page.url());
    }

    // A label with markup shows literally, in every table of both groups.
    await page.click('ul.tabs li:nth-child(2) a');
    const label = '<i>x</i> & "q"';
    const cells = await page.$$eval('#tab2 td', (tds) => tds.map((t) => t.textContent));
    check(cells.filter((t) => t === label).length === 4, 'label cells: ' +
          cells.filter((t) => t.includes('x')).join(' | '));
    check(await page.$$eval('#tab2 i, #tab2 b', (e) => e.length) === 0, 'label markup became elements');
    // The subject covariate's effect and s.e., once for both groups, under
    // its label as written.
    const covariate = await page.$$eval('#tab2 table', (ts) => ts
      .filter((t) => t.caption && t.caption.textContent === 'SUBJECT COVARIATES')
      .map((t) => [...t.rows].map((r) => [...r.cells].map((c) => c.textContent).join('|'))));
    check(JSON.stringify(covariate) ===
          JSON.stringify([['\u00a0|Effect', '<b>w</b> & c|0.125', 's.e.|0.050']]),
          'subject covariate table: ' + JSON.stringify(covariate));
    check(await page.isVisible('#tab2 caption:text-is("SUBJECT COVARIATES")'),
          'subject covariate table not visible');
    check(await page.isVisible('text=MODEL FIT:'), 'model fit title not visible');

    // The IRT Model tab: the model file's comment with markup shows
    // literally (two blanks and the comment), the label too, in the
    // PATTERN MATRIX table of each group.
    await page.click('ul.tabs li:nth-child(1) a');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('tab1')).opacity === '1');
    const echo = await page.$eval('#tab1 pre', (p) => p.textContent.split('\n'));
    check(echo.includes('  ! a<b & "c"'), 'model-file echo: ' + JSON.stringify(echo));
    const model_cells = await page.$$eval('#tab1 td', (tds) => tds.map((t) => t.textContent));
    check(model_cells.filter((t) => t === label).length === 2, 'IRT Model label cells: ' +
          model_cells.filter((t) => t.includes('x')).join(' | '));
    check(await page.isVisible('text=PATTERN MATRIX INFORMATION:'), 'pattern matrix title hidden');
    const codes = await page.$$eval('#tab1 table', (ts) => ts
      .filter((t) => t.caption && t.caption.textContent === 'SUBJECT COVARIATES')
      .map((t) => [...t.rows].map((r) => [...r.cells].map((c) => c.textContent).join('|'))));
    check(JSON.stringify(codes) === JSON.stringify([['\u00a0|Effect', '<b>w</b> & c|14']]),
          'subject covariate code: ' + JSON.stringify(codes));

    // The Item Fit tab opens by its tab; the label shows literally in the
    // latent-trait and item-fit tables of both groups.
    await page.click('ul.tabs li:nth-child(3) a');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('tab3')).opacity === '1');
    state = await tab_state(page);
    check(JSON.stringify(state) === '{"shown":["tab3"],"active":[3]}',
          'Item Fit tab: ' + JSON.stringify(state));
    check(await page.isVisible('text=Item Fit Statistics:'), 'item fit title not visible');
    const fit_cells = await page.$$eval('#tab3 td', (tds) => tds.map((t) => t.textContent));
    check(fit_cells.filter((t) => t === label).length === 4, 'Item Fit label cells: ' +
          fit_cells.filter((t) => t.includes('x')).join(' | '));
    check(await page.$$eval('#tab1 i, #tab3 i, #tab1 b', (e) => e.length) === 0,
          'markup became elements');
    const rows = await page.$$eval('#tab3 table', (ts) => ts.map((t) => t.rows.length));
    check(JSON.stringify(rows) === '[4,4,4,4]', 'Item Fit table rows: ' + JSON.stringify(rows));
  } finally {
    await browser.close();
  }
  if (failures.length) {
    for (const f of failures) console.error('FAIL: ' + f);
    process.exit(1);
  }
  console.log('PASS');
})().catch((e) => {
  for (const f of failures) console.error('FAIL: ' + f);
  console.error('FAIL: ' + (e && e.stack || e));
  process.exit(1);
});
