// Every page a run writes, opened from its file in headless chromium with no
// network:
//   node offline_pages.js <pages.txt> <modules folder> <chromium>
// pages.txt names the pages, one a line, beside it. A page may load nothing
// but itself: every other request is aborted and fails the check, as does a
// console error or a script error. A link must lead into the page or to a
// file beside it. On a page with tabs, each tab shows its division alone.
// Prints the failures and ends with status 1 when there are any.
'use strict';
const fs = require('fs');
const path = require('path');
const url = require('url');

const [list_file, modules, chromium_path] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, 'playwright-core'));
const folder = path.dirname(path.resolve(list_file));
const pages = fs.readFileSync(list_file, 'utf8').split('\n').filter((l) => l !== '');
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

(async () => {
  const browser = await chromium.launch({
    executablePath: chromium_path, headless: true, args: ['--no-sandbox'],
  });
  try {
    check(pages.length > 0, 'no pages listed');
    for (const name of pages) {
      const file = path.join(folder, name);
      const address = url.pathToFileURL(file).href;
      const page = await browser.newPage();
      page.on('pageerror', (e) => failures.push(`${name}: page error: ${e.message}`));
      page.on('console', (m) => {
        if (m.type() === 'error') failures.push(`${name}: console: ${m.text()}`);
      });
      await page.route('**/*', (route) => {
        const r = route.request().url();
        if (r === address) return route.continue();
        failures.push(`${name}: request ${r}`);
        return route.abort();
      });
      await page.goto(address, { waitUntil: 'load' });

      // Links: into the page, or to a file beside it that exists.
      const links = await page.$$eval('a[href]', (as) => as.map((a) => a.getAttribute('href')));
      for (const h of links) {
        if (h.startsWith('#')) continue;
        check(fs.existsSync(path.join(folder, h.split('#')[0])), `${name}: link to ${h}`);
      }

      // Tabs, where the page has them: at load the first, then each alone.
      const tabs = await page.$$('ul.tabs li a');
      for (let k = tabs.length; k >= 1; --k) {
        await page.click(`ul.tabs li:nth-child(${k}) a`);
        const shown = await page.$$eval('.tab_content', (ds) => ds
          .filter((d) => getComputedStyle(d).display !== 'none').map((d) => d.id));
        check(JSON.stringify(shown) === JSON.stringify([`tab${k}`]),
              `${name}: after tab ${k}: ${JSON.stringify(shown)}`);
      }
      await page.close();
    }
  } finally {
    await browser.close();
  }
  if (failures.length) {
    for (const f of failures) console.error('FAIL: ' + f);
    process.exit(1);
  }
  console.log(`PASS (${pages.length} pages)`);
})().catch((e) => {
  for (const f of failures) console.error('FAIL: ' + f);
  console.error('FAIL: ' + (e && e.stack || e));
  process.exit(1);
});
