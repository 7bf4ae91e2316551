// The web page's speed in headless Chromium: from the files given (a drop, or the file input) to
// the first clip on the canvas, in a page just opened, as a user meets it; and the page's size.
//   node tools/bench/web_page.cjs SITE_FOLDER SAMPLES_FOLDER [RUNS]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');
const chromium = require('../../tests/web/browser.cjs');

const [site, samples] = process.argv.slice(2, 4).map((folder) => path.resolve(folder));
const runs = Number(process.argv[4] || 15);
const libraries = [['ANIMALS.DAT', 'ANIMALS.NAM'], ['PARTY.POG', 'PARTY.PNM'], ['BORDERS.SHP', 'BORDERS.SDR']];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function firstClip(browser, files, by) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'load' });
  // A moment for the page to settle, as a user takes before giving it files.
  await new Promise((resolve) => setTimeout(resolve, 300));
  if (by === 'input') {
    await (await page.$('#files')).uploadFile(...files);
  } else {
    await chromium.drop(page, files);
  }
  await page.waitForFunction(() => Number(document.body.dataset.waits) >= 1, { timeout: 10000 });
  const took = await page.evaluate(() => {
    const mark = (name) => performance.getEntriesByName(name, 'mark')[0].startTime;
    return mark('first-screen') - mark('files-given');
  });
  await page.close();
  return took;
}

(async () => {
  const browser = await chromium.launch(puppeteer);
  try {
    for (const by of ['drop', 'input']) {
      for (const library of libraries) {
        const files = library.map((name) => path.join(samples, name));
        const times = [];
        for (let i = 0; i < runs; ++i) {
          times.push(await firstClip(browser, files, by));
        }
        console.log(`first clip on the canvas, ${library[0]} by ${by}: median ${median(times).toFixed(1)} ms, ` +
                    `largest ${Math.max(...times).toFixed(1)} ms (${runs} pages)`);
      }
    }
  } finally {
    await chromium.close(browser);
  }
  let total = 0;
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) {
        walk(file);
      } else if (/\.(html|css|js|mjs|wasm)$/.test(entry.name)) {
        const size = fs.statSync(file).size;
        total += size;
        console.log(`  ${path.relative(site, file)}: ${size} bytes`);
      }
    }
  };
  walk(site);
  console.log(`the page's own files: ${total} bytes (${(total / 1000).toFixed(1)} KB)`);
})();
