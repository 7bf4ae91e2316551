// The web page in headless Chromium, used as a user uses it: libraries given by the file input and
// by a drop, keys from the keyboard and from the on-screen buttons. What the page shows and hands
// over is held to what the native programs do with the same keys: the canvas read back at each key
// wait against the headless display's snapshot, every download against the file saved natively,
// the messages against what the program writes to standard error.
//
//   node page_test.cjs SITE_FOLDER BUILD_FOLDER SOURCE_FOLDER
// (BUILD_FOLDER holds the native artsplit and picshow; puppeteer-core is found through NODE_PATH.)
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { pathToFileURL } = require('node:url');

const puppeteer = require('puppeteer-core');
const chromium = require('./browser.cjs');

const [site, build, source] = process.argv.slice(2).map((folder) => path.resolve(folder));
const samples = path.join(source, 'samples');
const bad = path.join(source, 'tests', 'data', 'bad');
const pageUrl = pathToFileURL(path.join(site, 'index.html')).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'artsplit-web-test-'));

// ---- The native programs, headless ---------------------------------------------------------------

// A PNG as the snapshots write it (8-bit RGB, not interlaced): its pixels as RGB bytes.
function decodePng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      assert.equal(body[9], 2, 'colour type RGB');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const upLeft = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let value = line[x];
      if (filter === 1) {
        value += left;
      } else if (filter === 2) {
        value += up;
      } else if (filter === 3) {
        value += (left + up) >> 1;
      } else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rgb[y * stride + x] = value & 0xFF;
    }
  }
  return { width, height, rgb };
}

// The headless display's name of a key code as the page sends it (a name given as it is).
function scriptKey(code) {
  if (typeof code === 'string') {
    return code;
  }
  if (code === 32) {
    return 'SPACE';
  }
  if (code === 27) {
    return 'ESC';
  }
  return String.fromCharCode(code);
}

// Runs a native program headless in a folder of its own with the library's files (or the
// picture) copied there, as the page has them: its snapshots, its streams and the files it saved.
function runNative(program, argument, files, codes) {
  const folder = fs.mkdtempSync(path.join(scratch, `${program}-`));
  for (const file of files) {
    fs.copyFileSync(file, path.join(folder, path.basename(file)));
  }
  const shots = path.join(folder, '.shots');
  const result = spawnSync(path.join(build, program), [argument], {
    cwd: folder,
    env: { ...process.env, PCDISPLAY: 'headless', PCDISPLAY_KEYS: codes.map(scriptKey).join(' '),
           PCDISPLAY_SNAPSHOT: shots },
    encoding: 'latin1',
  });
  const given = new Set(files.map((file) => path.basename(file)));
  const saved = new Map();
  for (const name of fs.readdirSync(folder)) {
    if (!given.has(name) && !name.startsWith('.')) {
      saved.set(name, fs.readFileSync(path.join(folder, name)));
    }
  }
  const screens = fs.existsSync(shots)
    ? fs.readdirSync(shots).filter((name) => name.endsWith('.png')).sort().map((name) => path.join(shots, name))
    : [];
  return { screens, saved, stdout: result.stdout, stderr: result.stderr, status: result.status };
}

// What a program wrote, line by line, as the page shows it (controls such as the bell left out).
function shownLines(text) {
  return text.split('\n').map((line) => line.replace(/[\x00-\x08\x0B-\x1F\x7F]/g, '')).filter((line) => line !== '');
}

// ---- The page ------------------------------------------------------------------------------------

let browser;
const requests = [];
const refused = [];  // the answers of an error status (a file the page asks for and lacks)

before(async () => {
  browser = await chromium.launch(puppeteer);
});

after(async () => {
  if (browser) {
    await chromium.close(browser);
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage(url = pageUrl) {
  const page = await browser.newPage();
  const problems = [];
  page.on('request', (request) => requests.push({ from: url, url: request.url() }));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      refused.push(`${response.url()}: ${response.status()}`);
    }
  });
  page.on('pageerror', (failure) => problems.push(failure.message));
  // Each download is kept under its own id, so that two of one name are both seen.
  const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const downloads = { folder, begun: [], completed: new Set() };
  const session = await page.createCDPSession();
  session.on('Browser.downloadWillBegin', (event) => downloads.begun.push({ id: event.guid, name: event.suggestedFilename }));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') {
      downloads.completed.add(event.guid);
    }
  });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  await page.setViewport({ width: 1024, height: 800 });
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems, downloads };
}

// Gives files to the page through its file input, as the file picker does.
async function giveByInput(page, files) {
  const input = await page.$('#files');
  await input.uploadFile(...files);
}

// Drops files or folders on the page, as a file manager does.
const giveByDrop = chromium.drop;

// Waits until the program has waited for a key count times, or has ended.
async function waitForWait(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.waits) >= n || document.body.dataset.run === 'ended',
                             { timeout: 30000 }, count);
  return page.evaluate(() => Number(document.body.dataset.waits));
}

async function waitForEnd(page) {
  await page.waitForFunction(() => document.body.dataset.run === 'ended', { timeout: 30000 });
}

// The canvas's 320 x 200 pixels, as RGB bytes.
async function canvasRgb(page) {
  const encoded = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) {
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return btoa(text);
  });
  return Buffer.from(encoded, 'base64');
}

// A PNG of RGB pixels (8-bit, no filter), for a screen that did not match.
function encodePng(width, height, rgb) {
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = [];
  for (let y = 0; y < height; ++y) {
    rows.push(Buffer.from([0]), rgb.subarray(y * width * 3, (y + 1) * width * 3));
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xEDB88320 : crc >>> 1;
    }
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// Where a screen that did not match is written, as NAME.actual.png beside a copy of the expected.
const failures = path.join(build, 'web', 'failures');

// The canvas against the native snapshot; on a mismatch both go to the failures folder, and the
// first differing pixel is told.
async function expectScreen(page, snapshot, what) {
  const expected = decodePng(snapshot);
  const shown = await canvasRgb(page);
  assert.equal(expected.width * expected.height * 3, shown.length, `${what}: size`);
  if (shown.equals(expected.rgb)) {
    return;
  }
  let first = -1;
  let differing = 0;
  for (let i = 0; i < shown.length; i += 3) {
    if (shown[i] !== expected.rgb[i] || shown[i + 1] !== expected.rgb[i + 1] || shown[i + 2] !== expected.rgb[i + 2]) {
      first = first < 0 ? i / 3 : first;
      differing += 1;
    }
  }
  const stem = what.replace(/[^A-Za-z0-9.]+/g, '-');
  fs.mkdirSync(failures, { recursive: true });
  fs.copyFileSync(snapshot, path.join(failures, `${stem}.png`));
  fs.writeFileSync(path.join(failures, `${stem}.actual.png`), encodePng(320, 200, shown));
  const colour = (rgb, at) => [...rgb.subarray(at * 3, at * 3 + 3)].join(',');
  assert.fail(`${what}: ${differing} pixels differ from the native snapshot, the first at x ${first % 320}, ` +
              `y ${Math.floor(first / 320)} (${colour(shown, first)} instead of ${colour(expected.rgb, first)}); ` +
              `see ${path.join(failures, stem)}.actual.png`);
}

// The first byte at which two files differ, for a message.
function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; ++i) {
    if (a[i] !== b[i]) {
      return `byte ${i}: ${a[i]} instead of ${b[i]}`;
    }
  }
  return `${a.length} bytes instead of ${b.length}`;
}

// Presses a key as the user does: on the keyboard, or by the on-screen button that sends it.
async function pressKey(page, code, by) {
  if (by === 'buttons') {
    await page.click(`#keys button[data-key="${code}"]`);
  } else {
    await page.keyboard.press(code === 32 ? 'Space' : code === 27 ? 'Escape' : `Key${String.fromCharCode(code).toUpperCase()}`);
  }
}

// The downloads, in the order they began, once count of them have come whole: name and bytes.
async function downloaded(downloads, count) {
  for (let tries = 0; tries < 200; ++tries) {
    if (downloads.begun.length >= count && downloads.begun.every((one) => downloads.completed.has(one.id))) {
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return downloads.begun.map((one) => ({
    name: one.name,
    bytes: downloads.completed.has(one.id) ? fs.readFileSync(path.join(downloads.folder, one.id)) : null,
  }));
}

// Serves a folder on 127.0.0.1 (a port of the system's choice) until close() is called.
async function serveFolder(folder) {
  const server = http.createServer((request, response) => {
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// ---- artexport, for the gallery ------------------------------------------------------------------

// The gallery's scripts are in the site where zlib's sources were there to build them.
const hasGallery = fs.existsSync(path.join(site, 'gallery', 'gallery.js'));
const noGallery = !hasGallery && 'the page was built without its gallery (no zlib sources: binutils-source)';

// artexport --list: "NUMBER NAME" for each clip, as the gallery labels them.
function listedClips(dataFile) {
  const run = spawnSync(path.join(build, 'artexport'), ['--list', dataFile], { encoding: 'latin1' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.split('\n').filter((line) => /^ *\d+  /.test(line))
    .map((line) => /^ *(\d+)  (.*?) *  \d+ x \d+$/.exec(line).slice(1, 3).join(' '));
}

// Paths in natural order, as the page lists them.
const naturalOrderOf = new Intl.Collator('en', { numeric: true, sensitivity: 'base' }).compare;

// The name file's extension of a kind of library, by its data file's.
function nameFileOfKind(kind) {
  return { DAT: 'NAM', POG: 'PNM', SHP: 'SDR' }[kind];
}

// Every file under folder, by its path from there.
function filesUnder(folder, prefix = '') {
  const files = new Map();
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      for (const [name, bytes] of filesUnder(path.join(folder, entry.name), `${prefix}${entry.name}/`)) {
        files.set(name, bytes);
      }
    } else {
      files.set(prefix + entry.name, fs.readFileSync(path.join(folder, entry.name)));
    }
  }
  return files;
}

// What artexport writes of the library in every format (all, and the SVG drawing), as for a
// folder of libraries (a folder of its own for the library): each file by its path,
// LIBRARY/NAME.png and so on. options go to artexport too (--proportions screen).
function exportedNatively(files, options = []) {
  const folder = fs.mkdtempSync(path.join(scratch, 'artexport-'));
  fs.mkdirSync(path.join(folder, 'in'));
  for (const file of files) {
    fs.copyFileSync(file, path.join(folder, 'in', path.basename(file)));
  }
  execFileSync(path.join(build, 'artexport'), ['--quiet', '--format', 'all,svg', ...options, '--out', path.join(folder, 'out'),
                                               path.join(folder, 'in')]);
  return filesUnder(path.join(folder, 'out'));
}

// A ZIP file's files, unpacked by Python's zipfile (its CRCs checked), by their paths.
function unzipped(bytes) {
  const folder = fs.mkdtempSync(path.join(scratch, 'unzipped-'));
  fs.writeFileSync(path.join(folder, 'all.zip'), bytes);
  execFileSync('python3', [path.join(__dirname, 'unzip.py'), path.join(folder, 'all.zip'), path.join(folder, 'files')]);
  fs.mkdirSync(path.join(folder, 'files'), { recursive: true });
  return filesUnder(path.join(folder, 'files'));
}

// That a ZIP file holds artexport's files (expected, by their paths), byte for byte, and no others.
function assertZipHoldsArtexports(bytes, expected) {
  const unpacked = unzipped(bytes);
  assert.deepEqual([...unpacked.keys()].sort(), [...expected.keys()].sort(), 'the ZIP holds artexport\'s files');
  for (const [name, want] of expected) {
    assert.ok(unpacked.get(name).equals(want), `${name} in the ZIP differs from artexport's at ` +
              `${firstDifference(unpacked.get(name), want)}`);
  }
}

// The gallery's clip labels ("7 BIG DOG"), once it is drawn whole.
async function galleryLabels(page) {
  await page.waitForSelector('#gallery .clip-gallery:not([aria-busy]) button.clip', { timeout: 30000 });
  return page.evaluate(() => [...document.querySelectorAll('#gallery button.clip .label')].map((label) => label.textContent));
}

// What has the focus: "screen", a clip of the gallery ("clip 3"), a button by its text, or the tag.
async function focused(page) {
  return page.evaluate(() => {
    const one = document.activeElement;
    if (one.id === 'screen') {
      return 'screen';
    }
    if (one.matches('#gallery button.clip')) {
      return `clip ${one.dataset.number}`;
    }
    return one.tagName === 'BUTTON' ? one.textContent : one.tagName;
  });
}

// Whether the ring round the monitor, that tells the screen has the keys, is drawn.
async function screenRingShown(page) {
  return page.$eval('#monitor', (monitor) => getComputedStyle(monitor).outlineStyle !== 'none');
}

// The ink of clip number's picture in the gallery, as its canvas holds it under the clip's cell:
// the box of its black pixels, in the page's pixels, and whether every pixel there is black or white.
async function galleryInk(page, number) {
  return page.$eval(`#gallery button.clip[data-number="${number}"]`, (button) => {
    const cell = button.getBoundingClientRect();
    const canvas = [...button.closest('.band').querySelectorAll('canvas')].find((one) => {
      const box = one.getBoundingClientRect();
      return box.top <= cell.top && box.bottom >= cell.bottom;
    });
    const box = canvas.getBoundingClientRect();
    const perPixel = canvas.width / box.width;
    const left = Math.round((cell.left - box.left) * perPixel);
    const top = Math.round((cell.top - box.top) * perPixel);
    const width = Math.round(cell.width * perPixel);
    const height = Math.round(cell.height * perPixel);
    const { data } = canvas.getContext('2d').getImageData(left, top, width, height);
    let sharp = true;
    const ink = { left: width, right: -1, top: height, bottom: -1 };
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const [r, g, b] = data.subarray(4 * (y * width + x), 4 * (y * width + x) + 3);
        if (!(r === g && g === b && (r === 0 || r === 255))) sharp = false;
        if (r === 0) {
          ink.left = Math.min(ink.left, x);
          ink.right = Math.max(ink.right, x);
          ink.top = Math.min(ink.top, y);
          ink.bottom = Math.max(ink.bottom, y);
        }
      }
    }
    return { width: (ink.right - ink.left + 1) / perPixel, height: (ink.bottom - ink.top + 1) / perPixel, sharp };
  });
}

// Clicks the gallery's button of that text (PNG, ..., All as one ZIP).
async function clickGalleryButton(page, text) {
  const button = await page.evaluateHandle((wanted) =>
    [...document.querySelectorAll('#gallery .tools button')].find((one) => one.textContent === wanted), text);
  assert.ok(await button.evaluate((one) => one instanceof HTMLButtonElement), `the gallery has a button "${text}"`);
  await button.click();
}

// Clip 9 of ANIMALS chosen, its PNG and the ZIP of all downloaded: both artexport's files (expected).
async function downloadsAreArtexports(page, downloads, expected) {
  await page.click('#gallery button.clip[data-number="9"]');
  await clickGalleryButton(page, 'PNG');
  await clickGalleryButton(page, 'All as one ZIP');
  const got = await downloaded(downloads, 2);
  assert.deepEqual(got.map((one) => one.name), ['BIRD-2.png', 'ANIMALS.zip']);
  assert.ok(got.every((one) => one.bytes), 'both downloads came whole');
  const png = expected.get('ANIMALS/BIRD-2.png');
  assert.ok(got[0].bytes.equals(png), `BIRD-2.png differs from artexport's at ${firstDifference(got[0].bytes, png)}`);
  assertZipHoldsArtexports(got[1].bytes, expected);
}

// ---- Cases -----------------------------------------------------------------------------------------

const P = 'P'.charCodeAt(0);
const B = 'B'.charCodeAt(0);
const C = 'C'.charCodeAt(0);
const T = 'T'.charCodeAt(0);
const SPACE = 32;
const ESC = 27;

// Each kind of library, by each way in; the keys show several clips and save each kind of file,
// one clip saved twice over (the second save downloads again).
const libraryCases = [
  { files: ['ANIMALS.DAT', 'ANIMALS.NAM'], by: 'input', keys: 'keyboard', codes: [SPACE, SPACE, P, B, SPACE, C, T, SPACE] },
  { files: ['PARTY.POG', 'PARTY.PNM'], by: 'drop', keys: 'buttons', codes: [SPACE, P, B, C, T, SPACE, SPACE, P] },
  { files: ['BORDERS.SHP', 'BORDERS.SDR'], by: 'input', keys: 'buttons', codes: [P, SPACE, B, C, SPACE, T, SPACE] },
  { files: ['ANIMALS.DAT', 'ANIMALS.NAM'], by: 'drop', keys: 'keyboard', codes: [T, SPACE, C, SPACE, SPACE, B, P] },
  { files: ['PARTY.POG', 'PARTY.PNM'], by: 'input', keys: 'keyboard', codes: [SPACE, SPACE, SPACE, T, C] },
  { files: ['BORDERS.SHP', 'BORDERS.SDR'], by: 'drop', keys: 'keyboard', codes: [SPACE, SPACE, P, T, B, C] },
];

describe('a library given to the page', () => {
  for (const c of libraryCases) {
    it(`${c.files[0]} by ${c.by}, keys from the ${c.keys}`, async () => {
      const files = c.files.map((name) => path.join(samples, name));
      const native = runNative('artsplit', c.files[0], files, [...c.codes, ESC]);
      assert.equal(native.screens.length, c.codes.length + 1, 'the native run waited once a key');
      const { page, problems, downloads } = await openPage();
      await (c.by === 'drop' ? giveByDrop(page, files) : giveByInput(page, files));
      let saves = 0;
      for (let i = 0; i < c.codes.length; ++i) {
        assert.equal(await waitForWait(page, i + 1), i + 1, `key wait ${i + 1}`);
        await expectScreen(page, native.screens[i], `${c.files[0]}, key wait ${i + 1}`);
        await pressKey(page, c.codes[i], c.keys);
        saves += c.codes[i] === SPACE ? 0 : 1;
      }
      await waitForWait(page, c.codes.length + 1);
      await expectScreen(page, native.screens[c.codes.length], `${c.files[0]}, last key wait`);
      assert.equal(await page.evaluate(() => Number(document.body.dataset.bells || 0)), saves, 'a bell for each save');
      await pressKey(page, ESC, c.keys);
      await waitForEnd(page);
      assert.equal(await page.evaluate(() => Number(document.body.dataset.saves || 0)), saves, 'a download for each save');

      // Each save downloads the file as the native program has it right after the same keys (a
      // later save of the same name writes it over natively, and downloads again here).
      const got = await downloaded(downloads, saves);
      assert.equal(got.length, saves, 'downloads');
      let save = 0;
      for (let i = 0; i < c.codes.length; ++i) {
        if (c.codes[i] === SPACE) {
          continue;
        }
        const then = i === c.codes.length - 1 ? native : runNative('artsplit', c.files[0], files, [...c.codes.slice(0, i + 1), ESC]);
        const added = [...then.saved.keys()].filter((name) => name === got[save].name);
        assert.equal(added.length, 1, `download ${save + 1}, ${got[save].name}, is a file saved natively`);
        assert.ok(got[save].bytes, `download ${save + 1}, ${got[save].name}, came whole`);
        const nativeBytes = then.saved.get(got[save].name);
        assert.ok(got[save].bytes.equals(nativeBytes), `download ${save + 1}, ${got[save].name}, differs from the ` +
                  `native save at ${firstDifference(got[save].bytes, nativeBytes)}`);
        save += 1;
      }
      assert.deepEqual([...new Set(got.map((one) => one.name))].sort(), [...native.saved.keys()].sort(),
                       'the same files as natively');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

// The keyboard's other keys reach the program as the window gives them: an extended key as 0 and
// its scan code, a control key as its code, a small letter as itself. (Tab is the page's: it leads
// out of the screen, below.)
describe('the keys of the keyboard', () => {
  it('arrows, function keys, Enter, Ctrl and a small letter as natively', async () => {
    const keys = [
      { press: 'ArrowDown', script: 'DOWN' }, { press: 'F1', script: 'F1' }, { press: 'Enter', script: 'ENTER' },
      { press: 'Control+KeyB', script: '#2' }, { press: 'Home', script: 'HOME' }, { press: 'p', script: 'p' },
    ];
    const files = ['ANIMALS.DAT', 'ANIMALS.NAM'].map((name) => path.join(samples, name));
    // The native run, and how many of its key waits each key's run had passed.
    const waitsAfter = keys.map((key, i) => runNative('artsplit', 'ANIMALS.DAT', files,
      [...keys.slice(0, i + 1).flatMap((one) => one.script.split(' ')), 'ESC']).screens.length - 1);
    const native = runNative('artsplit', 'ANIMALS.DAT', files, [...keys.flatMap((one) => one.script.split(' ')), 'ESC']);
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, files);
    await waitForWait(page, 1);
    for (let i = 0; i < keys.length; ++i) {
      const [modifier, key] = keys[i].press.includes('+') ? keys[i].press.split('+') : [null, keys[i].press];
      if (modifier) {
        await page.keyboard.down(modifier);
      }
      await page.keyboard.press(key);
      if (modifier) {
        await page.keyboard.up(modifier);
      }
      // One wait a key here: the page hands an extended key over whole, where the script gives its
      // two bytes one by one.
      assert.equal(await waitForWait(page, i + 2), i + 2, `after ${keys[i].press}`);
      await expectScreen(page, native.screens[waitsAfter[i]], `after ${keys[i].press}`);
    }
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    const got = await downloaded(downloads, 1);
    assert.deepEqual(got.map((one) => one.name), [...native.saved.keys()], 'the small p saved as P does');
    assert.ok(got[0].bytes.equals(native.saved.get(got[0].name)));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// The keys are the program's while the screen has the focus; elsewhere on the page they do what the
// browser does, so that a keyboard user can leave the screen and come back.
describe('the keyboard and the page\'s controls', () => {
  it('Tab leads from the screen to the key buttons, the program getting no key; Shift-Tab and clicks bring it back',
     async () => {
    const files = ['ANIMALS.DAT', 'ANIMALS.NAM'].map((name) => path.join(samples, name));
    const native = runNative('artsplit', 'ANIMALS.DAT', files, [SPACE, SPACE, SPACE, ESC]);
    const { page, problems } = await openPage();
    await giveByInput(page, files);
    await waitForWait(page, 1);
    assert.equal(await focused(page), 'screen', 'a run starting gives the screen the focus');
    assert.ok(await screenRingShown(page), 'the screen shows it has the focus');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'Next', 'Tab goes on to the first key button');
    assert.ok(!(await screenRingShown(page)), 'no ring round the screen without the focus');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await focused(page), 'screen', 'Shift-Tab comes back to the screen');
    await page.keyboard.press('Space');
    await waitForWait(page, 2);
    await expectScreen(page, native.screens[1], 'clip 2, after Tab, Shift-Tab and a key');
    await page.keyboard.press('Tab');
    await page.click('#screen');
    assert.equal(await focused(page), 'screen', 'a click on the screen gives it the focus');
    assert.ok(await screenRingShown(page), 'the screen shows the focus a click gave it');
    await page.keyboard.press('Space');
    await waitForWait(page, 3);
    await expectScreen(page, native.screens[2], 'clip 3, after Tab, a click and a key');
    await page.click('#keys button[data-key="32"]');
    await waitForWait(page, 4);
    await expectScreen(page, native.screens[3], 'clip 4, after a click on Next');
    assert.equal(await focused(page), 'screen', 'a key button clicked hands the keys back to the screen');
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    // Had the Tabs reached the program, it would have waited once more for each.
    assert.equal(await page.evaluate(() => Number(document.body.dataset.waits)), native.screens.length,
                 'the program waited only for the keys typed on the screen');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// Damaged libraries: the clips before the damage on the screen, then the library anew, as
// natively; one that shows no clip at all is told in the page as ARTSPLIT tells it.
const damagedCases = [
  { files: ['clip_cut.DAT', 'clip_cut.NAM'], codes: [SPACE, SPACE] },
  { files: ['shp_bad_after_good.SHP', 'shp_bad_after_good.SDR'], codes: [SPACE, SPACE] },
  { files: ['pog_cut.POG', 'pog_cut.PNM'], codes: [SPACE, SPACE] },
  { files: ['name_cut.DAT', 'name_cut.NAM'], codes: [SPACE, SPACE] },
  { files: ['empty_data.DAT', 'empty_data.NAM'], codes: [] },
  { files: ['empty_names.DAT', 'empty_names.NAM'], codes: [] },
  { files: ['shp_row_bytes_128.SHP', 'shp_row_bytes_128.SDR'], codes: [] },
];

describe('a damaged library', () => {
  for (const c of damagedCases) {
    it(`${c.files[0]}: ${c.codes.length} key waits, then what ARTSPLIT tells`, async () => {
      const files = c.files.map((name) => path.join(bad, name));
      const native = runNative('artsplit', c.files[0], files, [...c.codes, ESC]);
      assert.equal(native.screens.length, c.codes.length === 0 ? 0 : c.codes.length + 1);
      if (c.codes.length === 0) {
        assert.notEqual(native.stderr, '', 'the native run tells why it shows nothing');
      }
      const { page, problems } = await openPage();
      await giveByInput(page, files);
      for (let i = 0; i < native.screens.length; ++i) {
        await waitForWait(page, i + 1);
        await expectScreen(page, native.screens[i], `${c.files[0]}, key wait ${i + 1}`);
        await page.keyboard.press(i < c.codes.length ? 'Space' : 'Escape');
      }
      await waitForEnd(page);
      const told = await page.evaluate(() => document.getElementById('output').textContent);
      assert.deepEqual(shownLines(told), [...shownLines(native.stdout), ...shownLines(native.stderr)]);
      if (native.stderr !== '') {
        const status = await page.evaluate(() => document.getElementById('status-text').textContent);
        assert.equal(status, shownLines(native.stderr).at(-1), 'the status line has the last message');
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

describe('files that make no library', () => {
  const cases = [
    { given: [path.join(samples, 'ANIMALS.DAT')], told: /ANIMALS\.DAT is a data file without its name file \(ANIMALS\.NAM\)/ },
    { given: [path.join(samples, 'PARTY.PNM')], told: /PARTY\.PNM is a name file without its data file \(PARTY\.POG\)/ },
    { given: [path.join(samples, 'README.txt')],
      told: new RegExp('README\\.txt is no library file: a library is a data file \\(\\.DAT, \\.POG or \\.SHP\\) with its ' +
                      'name file \\(\\.NAM, \\.PNM or \\.SDR\\), or an archive or a disk image that holds libraries; ' +
                      'a picture is a \\.PIC file\\.$') },
    { given: [path.join(samples, 'BORDERS.SHP'), path.join(samples, 'ANIMALS.NAM')],
      told: /BORDERS\.SHP is a data file without its name file \(BORDERS\.SDR\)/ },
  ];
  for (const c of cases) {
    it(c.given.map((file) => path.basename(file)).join(' and '), async () => {
      const { page, problems } = await openPage();
      await giveByDrop(page, c.given);
      await page.waitForFunction(() => document.querySelectorAll('#notes li').length > 0, { timeout: 30000 });
      const notes = await page.evaluate(() => [...document.querySelectorAll('#notes li')].map((item) => item.textContent));
      assert.ok(notes.some((text) => c.told.test(text)), `told: ${notes.join(' | ')}`);
      assert.equal(await page.evaluate(() => document.body.dataset.run), 'none', 'no program runs');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('a library whose files differ in letter case is one library', async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'case-'));
    fs.copyFileSync(path.join(samples, 'ANIMALS.DAT'), path.join(folder, 'animals.dat'));
    fs.copyFileSync(path.join(samples, 'ANIMALS.NAM'), path.join(folder, 'Animals.Nam'));
    const native = runNative('artsplit', 'ANIMALS.DAT', [path.join(samples, 'ANIMALS.DAT'), path.join(samples, 'ANIMALS.NAM')], [ESC]);
    const { page } = await openPage();
    await giveByInput(page, [path.join(folder, 'animals.dat'), path.join(folder, 'Animals.Nam')]);
    await waitForWait(page, 1);
    await expectScreen(page, native.screens[0], 'animals.dat with Animals.Nam');
    await page.close();
  });
});

describe('several libraries, and the gallery', () => {
  const animals = [path.join(samples, 'ANIMALS.DAT'), path.join(samples, 'ANIMALS.NAM')];
  const party = [path.join(samples, 'PARTY.POG'), path.join(samples, 'PARTY.PNM')];

  it('two libraries given at once: both listed, the first on show, the other on a click', async () => {
    const nativeAnimals = runNative('artsplit', 'ANIMALS.DAT', animals, [ESC]);
    const nativeParty = runNative('artsplit', 'PARTY.POG', party, [SPACE, ESC]);
    const { page, problems } = await openPage();
    await giveByInput(page, [...animals, ...party]);
    await waitForWait(page, 1);
    await expectScreen(page, nativeAnimals.screens[0], 'ANIMALS.DAT, the first given');
    const listed = await page.evaluate(() => [...document.querySelectorAll('#libraries button')].map((b) => b.textContent));
    assert.deepEqual(listed, ['ANIMALS.DAT', 'PARTY.POG']);
    await page.click('#libraries li:nth-child(2) button');
    await page.waitForFunction(() => document.body.dataset.run === 'waiting' &&
                               document.getElementById('status-text').textContent.includes('PARTY'), { timeout: 30000 });
    await expectScreen(page, nativeParty.screens[0], 'PARTY.POG, clicked');
    await page.keyboard.press('Space');
    await waitForWait(page, 2);
    await expectScreen(page, nativeParty.screens[1], 'PARTY.POG, its second clip');
    assert.deepEqual(problems, []);
    await page.close();
  });

  // A drop takes other ways into a folder than the folder input does, and other ways again in a
  // page opened from a file folder than in a served one.
  for (const by of ['the folder input', 'a drop', 'a drop on the page served']) {
    it(`a folder given by ${by}: the libraries of its folders, and a line on what is none`, async () => {
      const folder = fs.mkdtempSync(path.join(scratch, 'folder-'));
      fs.mkdirSync(path.join(folder, 'clips', 'more'), { recursive: true });
      for (const name of ['BORDERS.SHP', 'BORDERS.SDR', 'README.txt']) {
        fs.copyFileSync(path.join(samples, name), path.join(folder, 'clips', 'more', name));
      }
      fs.copyFileSync(path.join(samples, 'README.txt'), path.join(folder, 'clips', 'notes.txt'));
      const native = runNative('artsplit', 'BORDERS.SHP', [path.join(samples, 'BORDERS.SHP'), path.join(samples, 'BORDERS.SDR')], [ESC]);
      const server = by.endsWith('served') ? await serveFolder(site) : null;
      try {
        const { page, problems } = await openPage(server ? `${server.origin}/index.html` : pageUrl);
        if (by === 'the folder input') {
          await (await page.$('#folder')).uploadFile(path.join(folder, 'clips'));
        } else {
          await giveByDrop(page, [path.join(folder, 'clips')]);
        }
        await waitForWait(page, 1);
        await expectScreen(page, native.screens[0], `BORDERS.SHP from a folder, by ${by}`);
        const listed = await page.evaluate(() => [...document.querySelectorAll('#libraries button')].map((b) => b.textContent));
        assert.deepEqual(listed, ['clips/more/BORDERS.SHP']);
        const notes = await page.evaluate(() => [...document.querySelectorAll('#notes li')].map((item) => item.textContent));
        assert.equal(notes.length, 1, notes.join(' | '));
        assert.match(notes[0], /^2 files are no library files \((clips\/notes\.txt|clips\/more\/README\.txt), /);
        assert.deepEqual(problems, []);
        await page.close();
      } finally {
        if (server) {
          server.close();
        }
      }
    });
  }

  it('opened from a file folder: the gallery shows every clip as artexport lists it; one clicked comes on the screen',
     { skip: noGallery }, async () => {
    const native = runNative('artsplit', 'ANIMALS.DAT', animals, [...new Array(9).fill(SPACE), ESC]);
    const { page, problems } = await openPage();
    await giveByInput(page, animals);
    await waitForWait(page, 1);
    assert.deepEqual(await galleryLabels(page), listedClips(animals[0]));
    // Laid out as a sheet, the gallery's style let through the page's policy: clips side by side.
    const [first, second] = await page.$$eval('#gallery button.clip', (buttons) => buttons.slice(0, 2).map((button) => {
      const box = button.getBoundingClientRect();
      return { top: box.top, left: box.left };
    }));
    assert.ok(second.top === first.top && second.left > first.left,
              `clips 1 and 2 side by side: ${JSON.stringify([first, second])}`);
    // Clip 9, the second BIRD: ARTSPLIT anew, on that clip, and the next one after a key.
    await page.click('#gallery button.clip[data-number="9"]');
    await waitForWait(page, 9);
    await expectScreen(page, native.screens[8], 'clip 9, clicked in the gallery');
    await page.keyboard.press('Space');
    await waitForWait(page, 10);
    await expectScreen(page, native.screens[9], 'clip 10, after a key');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a clip reached with Tab and chosen with Enter comes on the screen, which then takes the keys',
     { skip: noGallery }, async () => {
    const native = runNative('artsplit', 'ANIMALS.DAT', animals, [SPACE, SPACE, SPACE, ESC]);
    const { page, problems } = await openPage();
    await giveByInput(page, animals);
    await waitForWait(page, 1);
    await galleryLabels(page);
    // From the screen through the page's controls, as a keyboard user goes, to the third clip.
    for (let tabs = 0; tabs < 40 && (await focused(page)) !== 'clip 3'; ++tabs) {
      await page.keyboard.press('Tab');
    }
    assert.equal(await focused(page), 'clip 3', 'Tab leads from the screen to the gallery\'s clips');
    await page.keyboard.press('Enter');
    await waitForWait(page, 3);
    await expectScreen(page, native.screens[2], 'clip 3, chosen with Enter in the gallery');
    assert.equal(await focused(page), 'screen', 'the run gives the screen the focus');
    await page.keyboard.press('Space');
    await waitForWait(page, 4);
    await expectScreen(page, native.screens[3], 'clip 4, a key on the screen after Enter in the gallery');
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    assert.equal(await page.evaluate(() => Number(document.body.dataset.waits)), native.screens.length);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('names of bytes 0x80 to 0x9F, 0xE9 and a control byte: labelled in the gallery as artexport --list shows them',
     { skip: noGallery }, async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'names-'));
    const picture = path.join(folder, 'INK.pbm');
    fs.writeFileSync(picture, Buffer.concat([Buffer.from('P4\n8 2\n'), Buffer.from([0xFF, 0x81])]));
    // artlib takes a name from its command line, which holds no such bytes: the clip is named with
    // a stand-in of as many letters, then the name file given the bytes.
    const standIn = 'NAMEBYTES';
    const name = Buffer.from([0x41, 0x80, 0x42, 0x9F, 0x43, 0xE9, 0x44, 0x01, 0x45]);
    execFileSync(path.join(build, 'artlib'), ['create', path.join(folder, 'ODD.SHP'), '--name', standIn, picture]);
    const names = fs.readFileSync(path.join(folder, 'ODD.SDR'));
    const at = names.indexOf(standIn);
    assert.ok(at >= 0, 'the name file holds the stand-in');
    name.copy(names, at);
    fs.writeFileSync(path.join(folder, 'ODD.SDR'), names);
    const listed = listedClips(path.join(folder, 'ODD.SHP'));
    assert.deepEqual(listed, ['1 A\\x80B\\x9FC\\xE9D\\x01E'], 'artexport --list shows every odd byte as \\xNN');
    const { page, problems } = await openPage();
    await giveByInput(page, [path.join(folder, 'ODD.SHP'), path.join(folder, 'ODD.SDR')]);
    assert.deepEqual(await galleryLabels(page), listed);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opened from a file folder: the chosen clip\'s PNG and the ZIP of all are the files artexport writes',
     { skip: noGallery }, async () => {
    const expected = exportedNatively(animals);
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, animals);
    await galleryLabels(page);
    await downloadsAreArtexports(page, downloads, expected);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // "Pixels" chosen in the gallery's bar: its pictures take the proportion, and the PNG download
  // and the ZIP are artexport's files with --proportions.
  const proportionsCases = [
    { proportions: 'printed', label: 'as printed', tall: 3 / 2 },
    { proportions: 'screen', label: 'as on the screen', tall: 1.2 },
  ];
  for (const c of proportionsCases) {
    it(`pixels chosen ${c.label}: the gallery's pictures in that proportion, its PNG and ZIP artexport's with --proportions ${c.proportions}`,
       { skip: noGallery }, async () => {
      const expected = exportedNatively(animals, ['--proportions', c.proportions]);
      const square = exportedNatively(animals);
      assert.ok(!expected.get('ANIMALS/BIRD-2.png').equals(square.get('ANIMALS/BIRD-2.png')), 'the PNG files differ');
      const { page, problems, downloads } = await openPage();
      await giveByInput(page, animals);
      await galleryLabels(page);
      const choice = await page.$('#gallery .tools select');
      assert.ok(choice, 'the gallery\'s bar has a choice of proportions');
      assert.deepEqual(await choice.evaluate((select) => ({
        value: select.value, label: select.labels[0]?.firstChild.textContent.trim(), options: [...select.options].map((one) => one.textContent),
      })), { value: 'square', label: 'Pixels:', options: ['square', 'as on the screen', 'as printed'] });
      const before = await galleryInk(page, 1);
      assert.ok(before.sharp && before.width > 0, `the square picture: ${JSON.stringify(before)}`);
      await choice.focus();
      await page.select('#gallery .tools select', c.proportions);
      const after = await galleryInk(page, 1);
      assert.ok(after.sharp, 'the picture is drawn sharp, black on white');
      // The clip's height for its width, against the square picture's (a row of a screen pixel is
      // drawn a whole number of pixels tall, so within a row's rounding).
      const shape = (after.height / after.width) / (before.height / before.width);
      assert.ok(Math.abs(shape - c.tall) < 0.03, `the picture ${after.width} x ${after.height}, square ${before.width} x ${before.height}: ` +
                `${shape.toFixed(3)} times as tall for its width, not ${c.tall}`);

      await downloadsAreArtexports(page, downloads, expected);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('a ZIP that the browser will not keep is told on the page, not only in the console', { skip: noGallery }, async () => {
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, animals);
    await galleryLabels(page);
    // As Chromium answers once a page's Blobs pass what it keeps for them: a Blob that cannot be read.
    await page.evaluate(() => {
      Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError'));
    });
    await clickGalleryButton(page, 'All as one ZIP');
    await page.waitForSelector('#gallery .zip[role="alert"]', { timeout: 30000 });
    const told = await page.$eval('#gallery .zip', (line) => line.textContent);
    assert.match(told, /^ANIMALS\.zip could not be made: the browser would not keep it beyond 1 MB \(The requested file could not be read\); artexport --format all,svg writes/);
    assert.equal(await page.$eval('#gallery .tools button:last-child', (button) => button.disabled), false, 'the ZIP may be asked for again');
    assert.deepEqual(downloads.begun, [], 'nothing is handed over');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a copy of the page without the gallery\'s files says so in a line, and works on', async () => {
    const copy = fs.mkdtempSync(path.join(scratch, 'site-'));
    fs.cpSync(site, copy, { recursive: true });
    fs.rmSync(path.join(copy, 'gallery'), { recursive: true, force: true });
    const native = runNative('artsplit', 'ANIMALS.DAT', animals, [SPACE, ESC]);
    const { page, problems } = await openPage(pathToFileURL(path.join(copy, 'index.html')).href);
    await giveByInput(page, animals);
    await page.waitForFunction(() => document.querySelector('#gallery p') !== null, { timeout: 30000 });
    const line = await page.evaluate(() => document.querySelector('#gallery p').textContent);
    assert.equal(line, 'The gallery is not part of this copy of the page.');
    await waitForWait(page, 1);
    await page.keyboard.press('Space');
    await waitForWait(page, 2);
    await expectScreen(page, native.screens[1], 'clip 2, the page without its gallery');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// The gallery's bar, the key buttons and what the page offers of its own.
describe('the page on the clip on show', () => {
  const animals = [path.join(samples, 'ANIMALS.DAT'), path.join(samples, 'ANIMALS.NAM')];
  const barText = (page) => page.$eval('#gallery .tools .chosen', (line) => line.textContent);
  const waitForBar = (page, text) => page.waitForFunction((wanted) =>
    document.querySelector('#gallery .tools .chosen')?.textContent === wanted, { timeout: 30000 }, text)
    .catch(async () => assert.fail(`the bar says "${await barText(page)}", not "${text}"`));
  const keyButtons = (page) => page.$$eval('#keys button', (buttons) => buttons.map((button) => button.disabled));

  it('the gallery\'s bar names and saves the clip on the screen: after Space, Next, a click, and past the last clip',
     { skip: noGallery }, async () => {
    const expected = exportedNatively(animals);
    const labels = listedClips(animals[0]);
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, animals);
    await waitForWait(page, 1);
    await galleryLabels(page);
    await waitForBar(page, `Files of ${labels[0]}:`);
    await page.keyboard.press('Space');
    await waitForWait(page, 2);
    await waitForBar(page, `Files of ${labels[1]}:`);
    await page.click('#keys button[data-key="32"]');
    await waitForWait(page, 3);
    await waitForBar(page, `Files of ${labels[2]}:`);
    await clickGalleryButton(page, 'PNG');
    // A clip clicked in the gallery, then keys past the library's last clip: ARTSPLIT begins it
    // again, and the bar with it.
    await page.click('#gallery button.clip[data-number="9"]');
    await waitForWait(page, 9);
    await waitForBar(page, `Files of ${labels[8]}:`);
    await clickGalleryButton(page, 'SVG');
    await page.click('#screen');
    for (let key = 0; key < labels.length - 9 + 2; ++key) {
      await page.keyboard.press('Space');
    }
    await waitForWait(page, labels.length + 2);
    await waitForBar(page, `Files of ${labels[1]}:`);
    await clickGalleryButton(page, 'PCX');
    const got = await downloaded(downloads, 3);
    assert.deepEqual(got.map((one) => one.name), ['BIRD.png', 'BIRD-2.svg', 'BIG_DOG.pcx']);
    for (const one of got) {
      const native = expected.get(`ANIMALS/${one.name}`);
      assert.ok(one.bytes && one.bytes.equals(native), `${one.name} is artexport's`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('the key buttons rest before a program runs and once it has ended, and work again for the next run', async () => {
    const { page, problems } = await openPage();
    assert.deepEqual(await keyButtons(page), [true, true, true, true, true, true], 'no program yet');
    await giveByInput(page, animals);
    await waitForWait(page, 1);
    assert.deepEqual(await keyButtons(page), [false, false, false, false, false, false], 'ARTSPLIT runs');
    await page.click('#keys button[data-key="27"]');
    await waitForEnd(page);
    assert.deepEqual(await keyButtons(page), [true, true, true, true, true, true], 'ARTSPLIT has ended');
    await page.click('#libraries button');
    await waitForWait(page, 1);
    assert.deepEqual(await keyButtons(page), [false, false, false, false, false, false], 'ARTSPLIT runs again');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a page with no files offers the sample libraries; one of them runs as if given, and the offer goes', async () => {
    const { page, problems } = await openPage();
    await page.waitForSelector('#samples:not([hidden]) #sample-list button', { timeout: 30000 });
    const offered = await page.$$eval('#sample-list button', (buttons) => buttons.map((button) => button.textContent));
    assert.deepEqual(offered, ['ANIMALS.DAT', 'PARTY.POG', 'BORDERS.SHP']);
    const party = [path.join(samples, 'PARTY.POG'), path.join(samples, 'PARTY.PNM')];
    const native = runNative('artsplit', 'PARTY.POG', party, [SPACE, ESC]);
    await page.click('#sample-list li:nth-child(2) button');
    await waitForWait(page, 1);
    await expectScreen(page, native.screens[0], 'the sample PARTY.POG');
    await page.keyboard.press('Space');
    await waitForWait(page, 2);
    await expectScreen(page, native.screens[1], 'the sample PARTY.POG, its second clip');
    assert.deepEqual(await page.$$eval('#libraries button', (buttons) => buttons.map((button) => button.textContent)),
                     ['PARTY.POG']);
    assert.equal(await page.$eval('#samples', (offer) => offer.hidden), true, 'the offer goes once a library is open');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a dropped folder\'s libraries are listed in natural order, the first of them on show', async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'natural-'));
    const stems = ['circle-40', 'Circle-100', 'circle-18', 'circle-9'];
    fs.mkdirSync(path.join(folder, 'shapes'));
    for (const stem of stems) {
      fs.copyFileSync(animals[0], path.join(folder, 'shapes', `${stem}.DAT`));
      fs.copyFileSync(animals[1], path.join(folder, 'shapes', `${stem}.NAM`));
    }
    const { page, problems } = await openPage();
    await giveByDrop(page, [path.join(folder, 'shapes')]);
    await waitForWait(page, 1);
    const listed = await page.$$eval('#libraries button', (buttons) => buttons.map((button) => button.textContent));
    assert.deepEqual(listed, ['shapes/circle-9.DAT', 'shapes/circle-18.DAT', 'shapes/circle-40.DAT', 'shapes/Circle-100.DAT']);
    assert.equal(await page.$eval('#status-text', (line) => line.textContent), 'ARTSPLIT on circle-9.DAT');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a clip named in letters outside ASCII: its files in the ZIP have the names artexport gives them',
     { skip: noGallery }, async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'letters-'));
    const picture = path.join(folder, 'INK.pbm');
    fs.writeFileSync(picture, Buffer.concat([Buffer.from('P4\n8 2\n'), Buffer.from([0xF0, 0x81])]));
    // artlib stores the names given in UTF-8 in code page 437.
    execFileSync(path.join(build, 'artlib'), ['create', path.join(folder, 'CAFÉ.SHP'), '--name', 'ÄÖÜ café', picture,
                                              '--name', 'Straße ╔═╗', picture], { env: { ...process.env, LC_ALL: 'C.UTF-8' } });
    const library = [path.join(folder, 'CAFÉ.SHP'), path.join(folder, 'CAFÉ.SDR')];
    const expected = exportedNatively(library);
    assert.deepEqual([...expected.keys()].filter((name) => name.endsWith('.png')).sort(),
                     ['CAFE/AOU_cafe.png', 'CAFE/Strasse____.png']);
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, library);
    await galleryLabels(page);
    await clickGalleryButton(page, 'All as one ZIP');
    const [zip] = await downloaded(downloads, 1);
    assert.equal(zip.name, 'CAFE.zip');
    assertZipHoldsArtexports(zip.bytes, expected);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// A library larger than a plain ZIP of its files holds: 10,923 clips, whose 65,538 files (six
// formats) pass the 65,535 of a plain ZIP. The animals of samples/ANIMALS.DAT over and over.
describe('a large library', () => {
  const clips = 10923;
  const folder = fs.mkdtempSync(path.join(scratch, 'large-'));
  const files = [path.join(folder, 'MANY.DAT'), path.join(folder, 'MANY.NAM')];
  const repeat = (file, size) => {
    const bytes = fs.readFileSync(file);
    const out = Buffer.alloc(size);
    for (let at = 0; at < size; at += bytes.length) bytes.copy(out, at, 0, Math.min(bytes.length, size - at));
    return out;
  };
  fs.writeFileSync(files[0], repeat(path.join(samples, 'ANIMALS.DAT'), clips * 572));
  fs.writeFileSync(files[1], repeat(path.join(samples, 'ANIMALS.NAM'), clips * 16));

  it(`${clips} clips: the gallery drawn a slice at a time, a line telling how far, the page drawn and answering meanwhile; ` +
     'its ZIP of 65,538 files a ZIP64 file, told so before it is made, of artexport\'s files', { skip: noGallery }, async () => {
    const listed = listedClips(files[0]);
    assert.equal(listed.length, clips);
    const { page, problems, downloads } = await openPage();
    await giveByInput(page, files);
    // Seen on a frame the page drew while the gallery was not yet whole: the page was not held for the
    // whole library. The first clips are there, with the line.
    const partway = await page.waitForFunction(() => {
      const gallery = document.querySelector('#gallery .clip-gallery[aria-busy="true"]');
      const line = gallery && gallery.querySelector('.progress');
      const drawn = gallery ? gallery.querySelectorAll('button.clip').length : 0;
      return drawn > 0 && line && { drawn, line: line.textContent, first: gallery.querySelector('button.clip .label').textContent };
    }, { timeout: 30000 }).then((handle) => handle.jsonValue());
    assert.ok(partway.drawn < clips, `${partway.drawn} clips drawn partway`);
    assert.match(partway.line, /^Drawing the gallery: [\d,]+ of 10,923 clips…$/);
    assert.equal(partway.first, listed[0]);
    await waitForWait(page, 1);
    assert.deepEqual(await galleryLabels(page), listed);
    assert.equal(await page.$('#gallery .progress'), null, 'the line goes once the gallery is whole');

    await clickGalleryButton(page, 'All as one ZIP');
    const before = await page.waitForFunction(() => {
      const line = document.querySelector('#gallery .zip');
      return line && !line.hidden && line.textContent;
    }, { timeout: 30000 }).then((handle) => handle.jsonValue());
    assert.match(before, /^Making MANY\.zip \(65,538 files, more than the 65,535 that a plain ZIP holds, so it is a ZIP64 file\)/);
    await page.waitForFunction(() => !document.querySelector('#gallery .tools button:last-child').disabled, { timeout: 60000 });
    assert.equal(await page.$eval('#gallery .zip', (line) => line.textContent), 'MANY.zip: 65,538 files, a ZIP64 file (more than a plain ZIP holds).');
    const [zip] = await downloaded(downloads, 1);
    assert.equal(zip.name, 'MANY.zip');
    assert.ok(zip.bytes, 'the ZIP came whole');
    const zipPath = path.join(folder, 'MANY.zip');
    fs.writeFileSync(zipPath, zip.bytes);

    // artexport's files: their names, and the bytes of the last clip's.
    const out = path.join(folder, 'out');
    fs.mkdirSync(path.join(folder, 'in'));
    files.forEach((file) => fs.copyFileSync(file, path.join(folder, 'in', path.basename(file))));
    execFileSync(path.join(build, 'artexport'), ['--quiet', '--format', 'all,svg', '--out', out, path.join(folder, 'in')]);
    const names = fs.readdirSync(path.join(out, 'MANY')).map((name) => `MANY/${name}`).sort();
    const read = spawnSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    names = archive.namelist()
    print(json.dumps({'names': names, 'last': {name: archive.read(name).hex() for name in names[-6:]}}))
`, zipPath], { encoding: 'utf8', maxBuffer: 64 << 20 });
    assert.equal(read.status, 0, read.stderr);
    const unpacked = JSON.parse(read.stdout);
    assert.equal(unpacked.names.length, 65538);
    assert.deepEqual([...unpacked.names].sort(), names, 'the ZIP holds artexport\'s files');
    for (const [name, hex] of Object.entries(unpacked.last)) {
      assert.equal(hex, fs.readFileSync(path.join(out, name)).toString('hex'), `${name} is artexport's`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// PICSHOW on C picture files: one that ARTSPLIT saved, and odd ones.
describe('a picture given to the page', () => {
  const animals = runNative('artsplit', 'ANIMALS.DAT', [path.join(samples, 'ANIMALS.DAT'), path.join(samples, 'ANIMALS.NAM')],
                            [SPACE, C, ESC]);
  const saved = path.join(scratch, [...animals.saved.keys()][0]);
  fs.writeFileSync(saved, [...animals.saved.values()][0]);
  const cases = [saved, path.join(bad, 'picture_1.PIC'), path.join(bad, 'picture_header_larger.PIC')];
  for (const picture of cases) {
    it(path.basename(picture), async () => {
      const native = runNative('picshow', path.basename(picture), [picture], [SPACE]);
      const { page, problems } = await openPage();
      await giveByDrop(page, [picture]);
      if (native.screens.length > 0) {
        await waitForWait(page, 1);
        await expectScreen(page, native.screens[0], path.basename(picture));
        await page.keyboard.press('Space');
      }
      await waitForEnd(page);
      const told = await page.evaluate(() => document.getElementById('output').textContent);
      const expected = [...shownLines(native.stdout), ...shownLines(native.stderr)];
      assert.ok(expected.length > 0, 'PICSHOW tells something');
      for (const line of expected) {
        assert.ok(told.split('\n').includes(line), `the page tells "${line}"; it shows:\n${told}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

// Archives and disk images, made here by zip and mtools from a folder of libraries: dropped, each
// lists the libraries inside with their places, and what artexport tells of the same folder (kind,
// clips, confidence, whether found by name or by content); each opened shows ARTSPLIT's first clip
// and the gallery as the library's own files do natively.
describe('an archive or a disk image given to the page', () => {
  // Each container: its name, how it is made from the folder, and the folder's files (the place
  // inside, the sample it is a copy of).
  const containers = [
    { name: 'CLIPS.ZIP', make: (folder, out) => execFileSync('zip', ['-qr', out, '.'], { cwd: folder }),
      files: [['ART/BORDERS.SHP', 'BORDERS.SHP'], ['ART/BORDERS.SDR', 'BORDERS.SDR'], ['README.txt', 'README.txt'],
              ['ART/KEPT.BIN', 'ANIMALS.DAT'], ['ART/KEPT.TXT', 'ANIMALS.NAM']] },
    { name: 'DISK1.IMG',
      make: (folder, out) => {
        execFileSync('mformat', ['-C', '-f', '1440', '-i', out, '::']);
        execFileSync('mmd', ['-i', out, '::ART']);
        execFileSync('mcopy', ['-i', out, path.join(folder, 'ART', 'PARTY.POG'), path.join(folder, 'ART', 'PARTY.PNM'), '::ART/']);
        execFileSync('mcopy', ['-i', out, path.join(folder, 'CLIPS.BIN'), path.join(folder, 'CLIPS.TXT'), '::']);
      },
      files: [['ART/PARTY.POG', 'PARTY.POG'], ['ART/PARTY.PNM', 'PARTY.PNM'], ['CLIPS.BIN', 'ANIMALS.DAT'], ['CLIPS.TXT', 'ANIMALS.NAM']] },
  ];
  for (const c of containers) {
    it(`${c.name}: every library inside listed and opened as its own files`, { skip: noGallery }, async () => {
      const folder = fs.mkdtempSync(path.join(scratch, 'container-'));
      for (const [place, sample] of c.files) {
        fs.mkdirSync(path.dirname(path.join(folder, place)), { recursive: true });
        fs.copyFileSync(path.join(samples, sample), path.join(folder, place));
      }
      const container = path.join(fs.mkdtempSync(path.join(scratch, 'made-')), c.name);
      c.make(folder, container);
      // artexport on the folder unpacked, a tree: each library's place, kind, clips and confidence,
      // in natural order.
      const run = spawnSync(path.join(build, 'artexport'), ['--list', '--json', folder], { encoding: 'utf8' });
      assert.equal(run.status, 0, run.stderr);
      const native = JSON.parse(run.stdout);
      native.forEach((one) => Object.assign(one, { inside: path.relative(folder, one.place), namesInside: path.relative(folder, one.names) }));
      native.sort((a, b) => naturalOrderOf(a.inside, b.inside));

      const { page, problems } = await openPage();
      await giveByDrop(page, [container]);
      await waitForWait(page, 1);
      const listed = await page.evaluate(() => [...document.querySelectorAll('#libraries li')].map((item) => item.textContent));
      // What makes one less than certain, told after it.
      assert.equal(listed.length, native.length, listed.join(' | '));
      listed.forEach((line, i) => {
        const one = native[i];
        const told = `${c.name}/${one.inside} with ${path.basename(one.namesInside)}: ${one.kind}, ${one.clips} clips, ${one.confidence}`;
        assert.ok(line === told || (one.confidence !== 'certain' && line.startsWith(`${told} (`)), `${line}, as natively ${told}`);
      });
      assert.ok(native.some((one) => one.found_by === 'content'), 'a library known by its content alone is among them');
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#notes li')].map((item) => item.textContent)), []);
      for (let i = 0; i < native.length; ++i) {
        // Its files under the names of its kind, as ARTSPLIT takes them (CLIPS.BIN as CLIPS.DAT).
        const stem = path.basename(native[i].data).replace(/\.[^.]*$/, '');
        const names = await page.evaluate((n) => document.querySelectorAll('#libraries li button')[n].title, i);
        const [runData, runNames] = /^Open (\S+) and (\S+) in ARTSPLIT$/.exec(names).slice(1);
        assert.deepEqual([runData, runNames], [`${stem}.${native[i].kind}`, `${stem}.${nameFileOfKind(native[i].kind)}`]);
        const own = fs.mkdtempSync(path.join(scratch, 'own-'));
        fs.copyFileSync(native[i].data, path.join(own, runData));
        fs.copyFileSync(native[i].names, path.join(own, runNames));
        const nativeRun = runNative('artsplit', runData, [path.join(own, runData), path.join(own, runNames)], [ESC]);
        if (i > 0) {
          await page.click(`#libraries li:nth-child(${i + 1}) button`);
          await page.waitForFunction((wanted) => document.body.dataset.run === 'waiting' &&
                                     document.getElementById('status-text').textContent === `ARTSPLIT on ${wanted}`,
                                     { timeout: 30000 }, runData);
        }
        await expectScreen(page, nativeRun.screens[0], `${c.name}, ${native[i].inside}`);
        assert.deepEqual(await galleryLabels(page), listedClips(path.join(own, runData)), `${native[i].inside}: its gallery`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('an archive that holds no library says so', { skip: noGallery }, async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'empty-'));
    fs.copyFileSync(path.join(samples, 'README.txt'), path.join(folder, 'README.txt'));
    execFileSync('zip', ['-q', 'NOTHING.ZIP', 'README.txt'], { cwd: folder });
    const { page, problems } = await openPage();
    await giveByDrop(page, [path.join(folder, 'NOTHING.ZIP')]);
    await page.waitForFunction(() => document.querySelectorAll('#notes li').length > 0, { timeout: 30000 });
    const notes = await page.evaluate(() => [...document.querySelectorAll('#notes li')].map((item) => item.textContent));
    assert.deepEqual(notes, ['NOTHING.ZIP (ZIP) holds no clip library.']);
    assert.equal(await page.evaluate(() => document.body.dataset.run), 'none', 'no program runs');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// The page asks for its own files and nothing else: from its folder, and from a server of its own.
describe('what the page asks for', () => {
  it('its own files only, from a file folder and from a server (every page opened above)', () => {
    assert.ok(requests.some((one) => one.from === pageUrl));
    if (hasGallery) {
      assert.ok(requests.some((one) => one.url === new URL('gallery/artexport-web-wasm.js', pageUrl).href),
                'the gallery\'s scripts were among them');
    }
    const others = requests.filter(({ from, url }) => !url.startsWith(from.slice(0, from.lastIndexOf('/') + 1)) &&
                                                      !url.startsWith('blob:'));
    assert.deepEqual(others, []);
  });

  it('from a server on 127.0.0.1: its own files only, and it works offline once loaded', async () => {
    const { origin, close } = await serveFolder(site);
    try {
      const before = requests.length;
      const native = runNative('artsplit', 'PARTY.POG', [path.join(samples, 'PARTY.POG'), path.join(samples, 'PARTY.PNM')], [ESC]);
      const { page, problems } = await openPage(`${origin}/index.html`);
      // Once loaded, the page needs no network.
      await page.setOfflineMode(true);
      await giveByInput(page, [path.join(samples, 'PARTY.POG'), path.join(samples, 'PARTY.PNM')]);
      await waitForWait(page, 1);
      await expectScreen(page, native.screens[0], 'PARTY.POG served, then offline');
      if (hasGallery) {
        assert.deepEqual(await galleryLabels(page), listedClips(path.join(samples, 'PARTY.POG')), 'the gallery, offline');
      }
      const asked = requests.slice(before).map((one) => one.url);
      assert.ok(asked.includes(`${origin}/index.html`));
      assert.ok(asked.includes(`${origin}/programs-wasm.js`));
      // Its icon among them, which it has: no file asked for is missing.
      for (let tries = 0; tries < 100 && !requests.some((one) => one.url.startsWith(`${origin}/favicon`)); ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.ok(requests.some((one) => one.url === `${origin}/favicon.png`), 'the page\'s icon is asked for');
      assert.deepEqual(refused, [], 'every file the page asks for is there');
      assert.deepEqual(asked.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:')), []);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      close();
    }
  });
});
