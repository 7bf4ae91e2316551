// The gallery's module against artexport itself: for each library of the table, every clip's
// number, name and size as `artexport --list` tells them, every file in every format byte for byte
// as `artexport --format all,svg` writes it, the ZIP unpacked to artexport's very folder, and a damaged
// library's message and its clips before the damage.
//   ARTEXPORT=build/artexport ARTLIB=build/artlib GALLERY_WEB=build/web/site/gallery \
//     node --test tests/web/gallery/gallery_test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '../../..');
const artexport = process.env.ARTEXPORT;
const artlib = process.env.ARTLIB;
const galleryDir = process.env.GALLERY_WEB;
assert.ok(artexport && artlib && galleryDir, 'ARTEXPORT, ARTLIB and GALLERY_WEB name artexport, artlib and the built gallery');

const samples = path.join(sourceDir, 'samples');
const bad = path.join(sourceDir, 'tests/data/bad');

// Each library: its folder, its data and name files, and, for a damaged one, what the reader says.
const libraries = [
  { dir: samples, data: 'ANIMALS.DAT', names: 'ANIMALS.NAM' },
  { dir: samples, data: 'PARTY.POG', names: 'PARTY.PNM' },
  { dir: samples, data: 'BORDERS.SHP', names: 'BORDERS.SDR' },
  { dir: bad, data: 'clip_cut.DAT', names: 'clip_cut.NAM', damage: 'the data file ends inside a clip' },
  { dir: bad, data: 'pog_cut.POG', names: 'pog_cut.PNM', damage: 'the data file ends inside a clip' },
  { dir: bad, data: 'cutname.dat', names: 'cutname.nam', damage: 'the name file ends inside a name record' },
  {
    dir: bad, data: 'shp_bad_after_good.SHP', names: 'shp_bad_after_good.SDR',
    damage: 'a clip record head that cannot be a clip: data row bytes 13 (1 to 12 fit)',
  },
  { dir: bad, data: 'names_ff.DAT', names: 'names_ff.NAM' },  // a name of bytes 0xFF: shown \xFF, saved as clip-001
  { dir: bad, data: 'empty_names.DAT', names: 'empty_names.NAM', noClip: true },
  // Made by artlib in before(): clips of many sizes, and names that meet or must be made safe.
  { dir: null, data: 'SIZES.SHP', names: 'SIZES.SDR' },
  // The animals under a name of a Windows device, which names the library's folder.
  { dir: null, data: 'aux.DAT', names: 'aux.NAM' },
];

// An SHP library of pictures from 8 x 1 to 96 x 127 pixels (the smallest PNG files are where the
// compressor's window is narrowed most), of no ink, all ink and speckles, named so that artexport
// must add numbers ("-2", whatever the case) and make names safe, Windows' device names among them.
function makeSizesLibrary(dir) {
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const sizes = [[8, 1], [96, 127], [8, 127], [96, 1], [16, 2], [24, 7], [88, 52], [40, 33], [64, 100], [72, 5]];
  for (let i = 0; i < 20; i++) sizes.push([8 * (1 + Math.floor(random() * 12)), 1 + Math.floor(random() * 127)]);
  const names = ['STAR', 'star', 'Star', 'CAT/DOG', '.hidden', '-dash', 'a:b\\c', '???', 'BIG DOG', 'MOUNTAINS ABOVE',
    // Names that Windows cannot hold as they are.
    'CON', 'AUX', 'com1', 'NUL.txt', 'prn.', 'lpt9.x', 'con_', 'STAR.'];
  const args = ['create', path.join(dir, 'SIZES.SHP')];
  sizes.forEach(([width, height], i) => {
    const density = [0, 1, 0.5, 0.05][i % 4];
    const bits = new Uint8Array(((width + 7) >> 3) * height).map(() => {
      let byte = 0;
      for (let k = 0; k < 8; k++) byte = (byte << 1) | (random() < density ? 1 : 0);
      return byte;
    });
    const picture = path.join(dir, `p${String(i).padStart(2, '0')}.pbm`);
    fs.writeFileSync(picture, Buffer.concat([Buffer.from(`P4\n${width} ${height}\n`), bits]));
    if (i < names.length) args.push('--name', names[i]);
    args.push(picture);
  });
  execFileSync(artlib, args);
}

let gallery;
let exporter;
let work;

before(async () => {
  // The gallery's three scripts, run one after the other in one global scope, as the page runs them.
  for (const leaf of ['artexport-web-wasm.js', 'artexport-web.js', 'gallery.js']) {
    const file = path.join(galleryDir, leaf);
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  }
  gallery = globalThis.ArtGallery;
  exporter = await gallery.loadExporter();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'gallery-test-'));
  const made = path.join(work, 'made');
  fs.mkdirSync(made);
  makeSizesLibrary(made);
  for (const leaf of ['DAT', 'NAM']) fs.copyFileSync(path.join(samples, `ANIMALS.${leaf}`), path.join(made, `aux.${leaf}`));
  libraries.filter((entry) => entry.dir === null).forEach((entry) => { entry.dir = made; });
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

// Every file under dir, by its path from dir.
function filesUnder(dir, prefix = '') {
  const files = new Map();
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const relative = prefix + entry.name;
    if (entry.isDirectory()) {
      for (const [name, bytes] of filesUnder(path.join(dir, entry.name), relative + '/')) files.set(name, bytes);
    } else {
      files.set(relative, fs.readFileSync(path.join(dir, entry.name)));
    }
  }
  return files;
}

function assertSameFiles(actual, expected, what) {
  assert.deepEqual([...actual.keys()].sort(), [...expected.keys()].sort(), `${what}: the same file names`);
  for (const [name, bytes] of expected) {
    assert.ok(Buffer.from(actual.get(name)).equals(bytes), `${what}: ${name} has artexport's bytes`);
  }
}

// artexport --list: number, shown name and size of each clip.
function listed(dataPath) {
  const run = spawnSync(artexport, ['--list', dataPath], { encoding: 'latin1' });
  const lines = run.stdout.split('\n').filter((line) => /^ +\d+  /.test(line));
  return lines.map((line) => {
    const [, number, name, width, rows] = /^ +(\d+)  (.*?) *  (\d+) x (\d+)$/.exec(line);
    return { number: Number(number), name, width: Number(width), rows: Number(rows) };
  });
}

// The formats that artexport's "all,svg" writes, in its order, as its summary names them
// ("exported 3 clips as png, pcx, ... to DIR/").
function formatsOfAll() {
  const out = fs.mkdtempSync(path.join(work, 'all-'));
  const run = spawnSync(artexport, ['--format', 'all,svg', '--out', out, path.join(samples, 'ANIMALS.DAT')], { encoding: 'latin1' });
  const named = / clips as (.+) to /.exec(run.stderr);
  assert.ok(run.status === 0 && named, `artexport's summary ${JSON.stringify(run.stderr)} names the formats`);
  return named[1].split(', ');
}

describe('the gallery module gives what artexport gives', () => {
  for (const entry of libraries) {
    test(entry.data, () => {
      // The library alone in a folder, as a folder of libraries is exported: out/NAME/...
      const root = fs.mkdtempSync(path.join(work, 'lib-'));
      const input = path.join(root, 'in');
      fs.mkdirSync(input);
      for (const leaf of [entry.data, entry.names]) fs.copyFileSync(path.join(entry.dir, leaf), path.join(input, leaf));
      const out = path.join(root, 'out');
      const exported = spawnSync(artexport, ['--quiet', '--format', 'all,svg', '--out', out, input], { encoding: 'latin1' });
      assert.equal(exported.status, entry.damage || entry.noClip ? 1 : 0, exported.stderr);

      const library = {
        data: { name: entry.data, bytes: new Uint8Array(fs.readFileSync(path.join(input, entry.data))) },
        names: { name: entry.names, bytes: new Uint8Array(fs.readFileSync(path.join(input, entry.names))) },
      };
      const contents = gallery.readLibrary(exporter, library);

      // Numbers, names and sizes.
      const list = listed(path.join(input, entry.data));
      assert.deepEqual(contents.clips.map(({ number, shownName, width, rows }) => ({ number, name: shownName, width, rows })),
        list);
      assert.equal(contents.clips.length > 0, !entry.noClip);
      for (const clip of contents.clips) {
        assert.equal(clip.picture.ink.length, ((clip.picture.width + 7) >> 3) * clip.picture.height);
      }

      // The damage, told as artexport tells it, after the clips before it.
      if (entry.damage) {
        assert.equal(contents.damage?.what, entry.damage);
        assert.equal(contents.damage.afterClip, list.length);
        assert.ok(exported.stderr.includes(`artexport: ${input}/${contents.damage.message}\n`),
          `artexport's message ${JSON.stringify(exported.stderr)} holds ${contents.damage.message}`);
      } else {
        assert.equal(contents.damage, null);
      }

      // Every clip's files, byte for byte, in artexport's folder for the library.
      const expected = filesUnder(out);
      const made = new Map();
      const formats = formatsOfAll();
      for (const clip of contents.clips) {
        const files = gallery.clipFiles(contents, clip.number);
        assert.deepEqual(files.map((file) => file.format), formats);
        for (const file of files) {
          assert.ok(file.bytes, `${file.name}: ${file.failure}`);
          made.set(`${contents.folder}/${file.name}`, file.bytes);
        }
      }
      assertSameFiles(made, expected, entry.data);

      // The ZIP, unpacked by another program, is artexport's folder.
      const zip = gallery.zipLibrary(contents);
      assert.equal(zip.name, `${contents.folder}.zip`);
      const zipPath = path.join(root, zip.name);
      fs.writeFileSync(zipPath, zip.bytes);
      const unpacked = path.join(root, 'unzipped');
      execFileSync('python3', [path.join(here, '..', 'unzip.py'), zipPath, unpacked]);
      fs.mkdirSync(unpacked, { recursive: true });
      assertSameFiles(filesUnder(unpacked), expected, `${zip.name} unpacked`);
      // Every part of every name is one that Windows can hold.
      for (const name of filesUnder(unpacked).keys()) {
        for (const part of name.split('/')) {
          assert.doesNotMatch(part, /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)|[. ]$/i, `${name} in ${zip.name}`);
        }
      }
    });
  }

  test('a file of no library kind is refused', () => {
    const library = {
      data: { name: 'ANIMALS.TXT', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.DAT'))) },
      names: { name: 'ANIMALS.NAM', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.NAM'))) },
    };
    assert.throws(() => gallery.readLibrary(exporter, library), /ANIMALS\.TXT: not the data file of a clip library \(\.DAT, \.POG or \.SHP\)$/);
  });

  test('files of a library read earlier are made from that library', () => {
    const read = (data, names) => gallery.readLibrary(exporter, {
      data: { name: data, bytes: new Uint8Array(fs.readFileSync(path.join(samples, data))) },
      names: { name: names, bytes: new Uint8Array(fs.readFileSync(path.join(samples, names))) },
    });
    const animals = read('ANIMALS.DAT', 'ANIMALS.NAM');
    const first = gallery.clipFiles(animals, 1);
    read('BORDERS.SHP', 'BORDERS.SDR');
    assert.deepEqual(gallery.clipFiles(animals, 1), first);
  });

  // The PNG and SVG files in the other proportions, and the ZIP of them, are artexport's with
  // --proportions; the other formats stay as they are. A DAT library, and one of many sizes.
  for (const proportions of ['screen', 'printed']) {
    for (const entry of libraries.filter((one) => ['ANIMALS.DAT', 'SIZES.SHP'].includes(one.data))) {
      test(`${entry.data} in the proportions ${proportions}`, () => {
        const root = fs.mkdtempSync(path.join(work, `${proportions}-`));
        const input = path.join(root, 'in');
        fs.mkdirSync(input);
        for (const leaf of [entry.data, entry.names]) fs.copyFileSync(path.join(entry.dir, leaf), path.join(input, leaf));
        const exportAs = (out, more) => {
          execFileSync(artexport, ['--quiet', '--format', 'all,svg', ...more, '--out', out, input]);
          return filesUnder(out);
        };
        const expected = exportAs(path.join(root, 'out'), ['--proportions', proportions]);
        const square = exportAs(path.join(root, 'square'), []);
        const contents = gallery.readLibrary(exporter, {
          data: { name: entry.data, bytes: new Uint8Array(fs.readFileSync(path.join(input, entry.data))) },
          names: { name: entry.names, bytes: new Uint8Array(fs.readFileSync(path.join(input, entry.names))) },
        });
        const made = new Map();
        for (const clip of contents.clips) {
          for (const file of gallery.clipFiles(contents, clip.number, proportions)) {
            assert.ok(file.bytes, `${file.name}: ${file.failure}`);
            made.set(`${contents.folder}/${file.name}`, file.bytes);
          }
        }
        assertSameFiles(made, expected, `${entry.data} ${proportions}`);
        // Only the PNG and SVG files differ from the square ones.
        for (const [name, bytes] of expected) {
          assert.equal(bytes.equals(square.get(name)), !/\.(png|svg)$/.test(name), `${name} against the square one`);
        }

        const zip = gallery.zipLibrary(contents, new Date(), proportions);
        const zipPath = path.join(root, zip.name);
        fs.writeFileSync(zipPath, zip.bytes);
        const unpacked = path.join(root, 'unzipped');
        execFileSync('python3', [path.join(here, '..', 'unzip.py'), zipPath, unpacked]);
        assertSameFiles(filesUnder(unpacked), expected, `${zip.name} ${proportions} unpacked`);
      });
    }
  }

  test('proportions of no such name are refused', () => {
    const animals = gallery.readLibrary(exporter, {
      data: { name: 'ANIMALS.DAT', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.DAT'))) },
      names: { name: 'ANIMALS.NAM', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.NAM'))) },
    });
    assert.throws(() => gallery.clipFiles(animals, 1, 'wide'), /no such proportions: wide \(square, screen or printed\)/);
    assert.throws(() => gallery.zipLibrary(animals, new Date(), 'wide'), /no such proportions: wide/);
  });
});

// A library of count clips: the animals of samples/ANIMALS.DAT over and over, with extra bytes of a
// clip cut short after them where cut is given.
function repeatedAnimals(count, cut = 0) {
  const clip = 572;
  const name = 16;
  const data = fs.readFileSync(path.join(samples, 'ANIMALS.DAT'));
  const names = fs.readFileSync(path.join(samples, 'ANIMALS.NAM'));
  const repeated = (bytes, size, total) => {
    const out = new Uint8Array(total);
    for (let at = 0; at < total; at += bytes.length) out.set(bytes.subarray(0, Math.min(bytes.length, total - at)), at);
    return out;
  };
  const clips = data.length / clip;
  return {
    data: { name: 'MANY.DAT', bytes: repeated(data, clip, count * clip + cut) },
    names: { name: 'MANY.NAM', bytes: repeated(names.subarray(0, clips * name), name, (count + (cut ? 1 : 0)) * name) },
  };
}

describe('a large library is read a slice at a time', () => {
  for (const { count, cut } of [{ count: 20000, cut: 0 }, { count: 20000, cut: 300 }]) {
    test(`${count} clips${cut ? ' and a clip cut short' : ''}: the same contents as read at once`, async () => {
      const library = repeatedAnimals(count, cut);
      const told = [];
      const sliced = await gallery.readLibraryInSlices(exporter, library, { onSlice: (read) => told.push(read) });
      assert.ok(told.length >= 2, `the reading was told in slices (${told.length})`);
      assert.ok(told.every((read, i) => read > 0 && read <= count && (i === 0 || read > told[i - 1])), `growing counts ${told}`);
      const whole = gallery.readLibrary(exporter, library);
      assert.equal(sliced.clips.length, count);
      assert.deepEqual(sliced.clips, whole.clips);
      assert.deepEqual(sliced.damage, whole.damage);
      assert.equal(sliced.damage?.what, cut ? 'the data file ends inside a clip' : undefined);
    });
  }

  test('a reading that another library\'s reading cuts into is refused, and the other is whole', async () => {
    const large = repeatedAnimals(20000);
    const sliced = gallery.readLibraryInSlices(exporter, large);
    const animals = gallery.readLibrary(exporter, {
      data: { name: 'ANIMALS.DAT', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.DAT'))) },
      names: { name: 'ANIMALS.NAM', bytes: new Uint8Array(fs.readFileSync(path.join(samples, 'ANIMALS.NAM'))) },
    });
    await assert.rejects(sliced, /MANY\.DAT: another library was read while this one was/);
    assert.deepEqual(animals.clips.map((clip) => clip.number), listed(path.join(samples, 'ANIMALS.DAT')).map((clip) => clip.number));
    assert.deepEqual(gallery.clipFiles(animals, 1)[0].name, 'CAT.png');
  });
});

describe('a ZIP of more files than a plain ZIP holds', () => {
  // The end of a plain ZIP's central directory holds 65,535 entries at most; beyond that the
  // archive needs ZIP64's records, which Python's zipfile reads.
  for (const { files, zip64 } of [{ files: 65535, zip64: false }, { files: 65536, zip64: true }, { files: 70001, zip64: true }]) {
    test(`${files} files: ${zip64 ? 'a ZIP64 file' : 'a plain ZIP'} that another program unpacks`, () => {
      const made = [];
      for (let i = 0; i < files; i++) made.push({ name: `LIB/${i}.txt`, bytes: new TextEncoder().encode(String(i * 7)) });
      const bytes = gallery.makeZip(made);
      const zipPath = path.join(work, `many-${files}.zip`);
      fs.writeFileSync(zipPath, bytes);
      const tail = Buffer.from(bytes.subarray(bytes.length - 22 - 20 - 56));
      assert.equal(tail.readUInt32LE(0) === 0x06064b50 && tail.readUInt32LE(56) === 0x07064b50, zip64,
        'ZIP64\'s end record and its locator before the end');
      const checked = spawnSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    names = archive.namelist()
    wrong = [name for i, name in enumerate(names)
             if name != 'LIB/%d.txt' % i or archive.read(name) != str(i * 7).encode()]
    print(len(names), len(wrong))
`, zipPath], { encoding: 'utf8' });
      assert.equal(checked.status, 0, checked.stderr);
      assert.equal(checked.stdout.trim(), `${files} 0`);
    });
  }
});
