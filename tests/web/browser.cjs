// Starts the system's Chromium, headless, through puppeteer-core, for the web page's tests and
// its benchmark, and drops files on a page as a user does. It serves nothing: the page is opened
// from its folder (file://) or from a server.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');

// The Chromium to drive: CHROMIUM names it, else the first of the usual names on PATH.
function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (missing) {
        // not here
      }
    }
  }
  return null;
}

async function launch(puppeteer) {
  const executablePath = findChromium();
  if (!executablePath) {
    throw new Error('no Chromium found (on PATH or in CHROMIUM)');
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'artsplit-web-profile-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--no-default-browser-check', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({ executablePath, args, headless: true, pipe: true });
  browser.profileFolder = profile;
  return browser;
}

// Drops files or folders on the page's element that takes them (#drop), as a file manager does:
// through the browser's own drag and drop, so that the page gets what a real drop gives it (entries
// and handles as well as files).
async function drop(page, paths) {
  const box = await (await page.$('#drop')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  const session = await page.createCDPSession();
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, ...at, data });
  }
  await session.detach();
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profileFolder, { recursive: true, force: true });
}

module.exports = { findChromium, launch, close, drop };
