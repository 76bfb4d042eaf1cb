// Browser checks of the interactive results page in headless chromium:
//   node results_page.js <run.html> <modules folder> <chromium>
// The page is served from a test address; every other request is aborted and
// fails the check, as does any page error. Prints the failures and ends with
// status 1 when there are any.
'use strict';
const fs = require('fs');
const path = require('path');

const [page_file, modules, chromium_path] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, 'playwright-core'));

const PAGE_URL = 'http://report.test/run.html';
const NITEMS = 12, NREP = 3;
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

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

    const display = (id) => page.evaluate((i) => {
      const e = document.getElementById(i);
      return e ? getComputedStyle(e).display : 'missing';
    }, id);
    const rows = async (item) => {
      const out = [];
      for (let r = 1; r <= NREP; ++r) {
        out.push(await display(`NR_${r}_${item}`), await display(`SR_${r}_${item}`));
      }
      return out;
    };
    const all = (list, want) => list.every((d) => d === want);
    const boxes = () => page.$$eval('input[name="ItemsToShown"]', (b) => b.map((x) => x.checked));

    // The boxes, all ticked, with their labels shown literally.
    const ids = await page.$$eval('input[name="ItemsToShown"]', (b) => b.map((x) => x.id));
    check(JSON.stringify(ids) === JSON.stringify([...Array(NITEMS).keys()].map((k) => 'ItemsToShown_' + k)),
          'boxes: ' + ids.join(' '));
    check(all(await boxes(), true), 'not every box ticked at load');
    const box_labels = await page.$$eval('input[name="ItemsToShown"]',
                                         (b) => b.map((x) => x.parentElement.textContent));
    const label0 = '</script><b>"x\\y', label1 = 'a\uFFFDb';
    check(box_labels[0] === label0, 'box label 0: ' + JSON.stringify(box_labels[0]));
    check(box_labels[1] === label1, 'box label 1: ' + JSON.stringify(box_labels[1]));
    check(await page.$$eval('b', (e) => e.length) === 0, 'label markup became elements');
    for (const view of ['ShowNormal', 'ShowNoSE']) {
      const cells = await page.$$eval(`#${view} td`, (t) => t.map((x) => x.textContent));
      check(cells.filter((t) => t === label0).length === NREP, `${view}: label 0 cells`);
      check(cells.filter((t) => t === label1).length === NREP, `${view}: label 1 cells`);
    }
    check(await page.textContent(`#NR_1_1 td:nth-child(3)`) !== '', 'no value cell');

    // Comparison tables: two heading rows and one row per data set.
    for (const view of ['CompNormal', 'CompNoSE']) {
      const n = await page.$$eval(`#${view} tr`, (t) => t.length);
      check(n === 2 + NREP, `${view}: ${n} rows`);
    }
    check(await display('CompForm') === 'none', 'comparison shown at load');
    check(await display('ShowNormal') === 'block' && await display('ShowNoSE') === 'none',
          'views at load');

    // One item off and on again.
    await page.click('#ItemsToShown_0');
    check(all(await rows(1), 'none'), 'item 1 not hidden: ' + (await rows(1)).join(' '));
    check(all(await rows(2), 'table-row'), 'item 2 hidden with item 1');
    await page.click('#ItemsToShown_0');
    check(all(await rows(1), 'table-row'), 'item 1 not shown again: ' + (await rows(1)).join(' '));

    // Clear all, then show all.
    await page.click('input[name="ShowNone"]');
    check(all(await boxes(), false), 'boxes ticked after Clear All Items');
    check(all(await rows(NITEMS), 'none'), 'last item shown after Clear All Items');
    await page.click('input[name="ShowAll"]');
    check(all(await boxes(), true), 'boxes clear after Show All Items');
    for (let i = 1; i <= NITEMS; ++i) check(all(await rows(i), 'table-row'), `item ${i} after Show All Items`);

    // Standard errors off: the views without them; the comparison still hidden.
    await page.click('#ShowSE');
    check(await display('ShowNormal') === 'none', 'ShowNormal not hidden');
    check(await display('ShowNoSE') === 'block', 'ShowNoSE not shown');
    check(await display('CompNoSE') === 'block', 'CompNoSE not switched');
    check(await display('CompNormal') === 'none', 'CompNormal not switched');
    check(await display('CompForm') === 'none', 'comparison shown by the SE switch');
    check(!(await page.isVisible('#CompNoSE table')), 'comparison visible');
    await page.click('#ShowComp');
    check(await display('CompForm') === 'block', 'comparison not shown');
    check(await page.isVisible('#CompNoSE table'), 'comparison without SE not visible');

    // An item hidden while the SE views are off stays hidden when they return.
    await page.click('#ItemsToShown_2');
    await page.click('#ShowSE');
    check(await display('ShowNormal') === 'block', 'ShowNormal not back');
    check(!(await page.isVisible('#NR_1_3')), 'hidden item 3 visible again');
    check(await page.isVisible('#NR_1_4'), 'item 4 not visible');
    await page.click('#ShowComp');
    check(await display('CompForm') === 'none', 'comparison not hidden again');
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
