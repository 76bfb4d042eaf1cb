// Browser checks of the HTML copy of the listing in headless chromium:
//   node html_listing.js <copy.HTM> <modules folder> <chromium>
// The listing itself is read from beside the copy (same stem, ".out"). The
// page has no scripts and loads nothing: every request but the page's own
// fails the check. Prints the failures and ends with status 1 when there
// are any.
'use strict';
const fs = require('fs');
const path = require('path');

const [page_file, modules, chromium_path] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, 'playwright-core'));

const PAGE_URL = 'http://report.test/run.HTM';
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

(async () => {
  const browser = await chromium.launch({
    executablePath: chromium_path, headless: true, args: ['--no-sandbox'],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => failures.push('page error: ' + e.message));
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

    // The text of the pre blocks, padding trimmed, is the listing's lines
    // (the listing's own closing HTML lines aside). Every line of the copy
    // is padded to 133 bytes, so each pre starts with the blanks that pad
    // its own "<PRE>" line: padding too.
    const listing = fs.readFileSync(page_file.replace(/\.HTM$/, '.out'), 'utf8')
      .split('\n').slice(0, -1);
    const trailer = listing.splice(-3);
    check(trailer[2] === '</FONT></TT></HTML>', 'listing trailer: ' + trailer.join(' | '));
    const shown = (await page.$$eval('pre', (ps) => ps.map((p) => p.textContent)))
      .map((t) => t.replace(/^ *\n/, '')).join('').split('\n').map((l) => l.replace(/ +$/, ''));
    while (shown.length && shown[shown.length - 1] === '') shown.pop();
    const want = listing.map((l) => l.replace(/ +$/, ''));
    check(JSON.stringify(shown) === JSON.stringify(want),
          'pre text:\n' + shown.join('\n') + '\nlisting:\n' + want.join('\n'));

    // The title with markup shows literally and made no elements.
    check(shown[0] === '<b>x</b> & "y"', 'title line: ' + shown[0]);
    check(await page.$$eval('pre b, pre i', (e) => e.length) === 0, 'markup became elements');

    // The run's title names the page; no link leads out of it.
    check(await page.title() === 'A run <b>title</b>', 'title: ' + await page.title());
    const away = await page.$$eval('a[href]', (as) => as.map((a) => a.getAttribute('href'))
      .filter((h) => !h.startsWith('#')));
    check(away.length === 0, 'links out of the page: ' + away.join(' '));

    // The links to the top resolve, in the page itself.
    const tops = await page.$$eval('a[href="#TOP"]', (as) => as.length);
    check(tops >= 2, 'links to #TOP: ' + tops);
    check(await page.evaluate(() => document.getElementsByName('TOP').length) === 1,
          'no single anchor TOP');
    await page.click('a[href="#TOP"] >> nth=0');
    check(page.url() === PAGE_URL + '#TOP', 'the link went to ' + page.url());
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
