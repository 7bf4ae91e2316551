// The gallery of a clip library in the page: every clip with its number and name, as artexport's
// catalogue sheet shows them, each clip's files in every format that artexport writes (as its
// module's table lists them: those of "all" and the SVG drawing) as downloads named as artexport
// names them, and all of them at once in one ZIP. The library is read and the files made by
// artexport-web, the clip library itself compiled to WebAssembly; nothing is sent anywhere.
//
// A classic script, as a page opened from a file folder may load (it may fetch nothing): run after
// artexport-web-wasm.js (artexportWasm, the WebAssembly in base64) and artexport-web.js
// (createArtexport), it makes one global, ArtGallery, with the functions below.
'use strict';

globalThis.ArtGallery = (() => {

let exporterLoad = null;  // the module's start, once asked for

// ---- The module --------------------------------------------------------------------------------

// The clip library's module, started once. options go to the module as it starts; its
// WebAssembly is artexportWasm's, unless options.wasmBinary gives the bytes.
function loadExporter(options = {}) {
  if (!exporterLoad) {
    exporterLoad = Promise.resolve().then(() => {
      if (typeof createArtexport !== 'function') {
        throw new Error('the clip library\'s module (gallery/artexport-web.js) is not loaded');
      }
      return createArtexport({ ...options, wasmBinary: options.wasmBinary ?? wasmBytes() });
    }).then((module) => new Exporter(module));
    exporterLoad.catch(() => {
      exporterLoad = null;
    });
  }
  return exporterLoad;
}

// The bytes of artexport-web-wasm.js's base64.
function wasmBytes() {
  if (typeof artexportWasm !== 'string') {
    throw new Error('the clip library\'s WebAssembly (gallery/artexport-web-wasm.js) is not loaded');
  }
  const text = atob(artexportWasm);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const utf8 = new TextEncoder();

class Exporter {
  constructor(module) {
    this.module = module;
    this.current = null;  // the library the module holds
    // artexport's table of output formats ({ name, extension, label, all }, numbered in its order),
    // and the names of them all (those that its "all" writes, and SVG): a clip's files here.
    this.table = JSON.parse(this.text(module._artexport_formats()));
    this.formats = this.table.map((row) => row.name);  // every format: those of "all" and SVG
    // The data files' extensions of the kinds of library, as a text lists them: ".DAT, .POG or .SHP".
    const kinds = JSON.parse(this.text(module._artexport_library_kinds())).sort((a, b) => a.listed - b.listed);
    this.dataFilesListed = kinds.map((kind) => `.${kind.data}`).join(', ').replace(/, ([^,]*)$/, ' or $1');
  }

  // The format's number in the table, by which the module makes its files.
  formatNumber(name) {
    return this.table.findIndex((row) => row.name === name);
  }

  // The format's label on a button ("PIC (BASIC)").
  formatLabel(name) {
    return this.table[this.formatNumber(name)].label;
  }

  // A NUL-ended string of the module's memory, a character a byte: byte 0x80 is U+0080, as
  // artexport shows it (\x80). Not through TextDecoder, whose 'latin1' is windows-1252 in a
  // browser (0x80 the euro sign).
  text(pointer) {
    const heap = this.module.HEAPU8;
    let out = '';
    for (let at = pointer; heap[at] !== 0; at++) out += String.fromCharCode(heap[at]);
    return out;
  }

  withString(text, use) {
    const bytes = utf8.encode(text);
    const at = this.module._artexport_alloc(bytes.length + 1);
    this.module.HEAPU8.set(bytes, at);
    this.module.HEAPU8[at + bytes.length] = 0;
    try {
      return use(at);
    } finally {
      this.module._artexport_free(at);
    }
  }

  withBytes(bytes, use) {
    const at = this.module._artexport_alloc(bytes.length);
    this.module.HEAPU8.set(bytes, at);
    try {
      return use(at);
    } finally {
      this.module._artexport_free(at);
    }
  }

  // Starts the module reading the library: false for a data file of no library's kind.
  open(library) {
    this.current = library;
    return this.withString(library.data.name, (name) =>
      this.withBytes(library.data.bytes, (data) =>
        this.withBytes(library.names.bytes, (names) =>
          this.module._artexport_open(name, data, library.data.bytes.length, names, library.names.bytes.length)))) === 0;
  }

  // Makes the module hold the whole library (read again, at once, when it holds another, or read to
  // its end when only its start is read); the number of clips, or -1 for a data file of no
  // library's kind.
  hold(library) {
    if (this.current !== library && !this.open(library)) return -1;
    return this.module._artexport_read_clips(0x7fffffff);
  }
}

// ---- Archives and disk images ------------------------------------------------------------------

let archiveReaderLoad = null;

// The folder this script was loaded from, where libarchive's scripts are beside it.
const galleryFolder = typeof document !== 'undefined' && document.currentScript
  ? document.currentScript.src.replace(/[^/]*$/, '') : '';

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.addEventListener('load', resolve);
    script.addEventListener('error', () => reject(new Error(`${src} could not be loaded`)));
    document.body.append(script);
  });
}

// libarchive compiled to WebAssembly (libarchive-wasm.js, libarchiveWasm, its WebAssembly in base64,
// and libarchive.js, which makes the global libarchive: classic scripts beside this one, loaded
// here unless they are already), started once: its module, or null where this copy of the page has
// none (it then reads disk images, and no archive).
function loadArchiveReader() {
  if (!archiveReaderLoad) {
    archiveReaderLoad = (async () => {
      if (typeof libarchive !== 'function' && typeof document !== 'undefined') {
        await loadScript(`${galleryFolder}libarchive-wasm.js`);
        await loadScript(`${galleryFolder}libarchive.js`);
      }
      if (typeof libarchive !== 'function' || typeof libarchiveWasm !== 'string') return null;
      const text = atob(libarchiveWasm);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return libarchive({ wasmBinary: bytes, print: () => {}, printErr: () => {} });
    })().catch(() => null);
  }
  return archiveReaderLoad;
}

const utf8Decoder = new TextDecoder();

// A NUL-ended UTF-8 string of the module's memory.
function utf8At(module, pointer) {
  const heap = module.HEAPU8;
  return utf8Decoder.decode(heap.subarray(pointer, heap.indexOf(0, pointer)));
}

// Whether bytes (a file's first bytes will do) are an archive or a disk image that the search
// reads, as the native programs tell them.
async function looksLikeContainer(bytes) {
  const exporter = await loadExporter();
  return exporter.withBytes(bytes, (at) => exporter.module._artexport_looks_like_container(at, bytes.length)) === 1;
}

// The clip libraries inside an archive or a disk image (its bytes), at any depth, found by their
// content as the native programs find them: { isContainer, format, libraries, problems }, each
// library { folders (the names between the container and its files), data and names ({ name, bytes },
// its files as they are called there), safe (whether its place may name a file), kind (its data
// files' extension), namesExtension, clips, whole, confidence, damage }, each problem { place, what }.
async function searchContainer(bytes) {
  const exporter = await loadExporter();
  const reader = await loadArchiveReader();
  const m = exporter.module;
  if (reader) m.libarchive = reader;
  const found = JSON.parse(utf8At(m, exporter.withBytes(bytes, (at) => m._artexport_search(at, bytes.length))));
  try {
    const fileOf = (number, which, name) => {
      const at = m._artexport_found_bytes(number, which);
      return { name, bytes: at ? m.HEAPU8.slice(at, at + m._artexport_found_size(number, which)) : new Uint8Array(0) };
    };
    return {
      isContainer: found.container,
      format: found.format,
      problems: found.problems,
      libraries: found.libraries.map((one, number) => ({
        ...one, data: fileOf(number, 0, one.data), names: fileOf(number, 1, one.names),
      })),
    };
  } finally {
    m._artexport_search_done();
  }
}

// ---- Work in steps -----------------------------------------------------------------------------

// The work of a large library (reading it, drawing its gallery, making its ZIP) is done in slices of
// about this many milliseconds, between which the browser draws the page and answers the user.
const sliceMilliseconds = 12;

// Lets the browser draw and answer before the work goes on: through a message, which a tab out of
// sight gets as soon as a timer's, unlike a timer, which such a tab may hold back for a second.
function yieldToBrowser() {
  return new Promise((resolve) => {
    if (typeof MessageChannel !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

// Runs a generator's steps to its end at once: what it returns.
function runWhole(steps) {
  for (;;) {
    const { value, done } = steps.next();
    if (done) return value;
  }
}

// Runs a generator's steps a slice at a time, telling onSlice the last step's value at the end of
// each slice (and waiting for it, where it returns a promise): what the generator returns, or null
// once wanted() turns false between two slices (the work is then dropped).
async function runInSlices(steps, { onSlice = () => {}, wanted = () => true } = {}) {
  let sliceStart = performance.now();
  for (;;) {
    const { value, done } = steps.next();
    if (done) return value;
    if (performance.now() - sliceStart >= sliceMilliseconds) {
      await onSlice(value);
      await yieldToBrowser();
      if (!wanted()) {
        steps.return();
        return null;
      }
      sliceStart = performance.now();
    }
  }
}

// A count as the page writes it: 100,000.
function counted(number) {
  return number.toLocaleString('en-US');
}

// ---- Reading a library -------------------------------------------------------------------------

// How many clips the module reads between two looks at the time.
const clipsAStep = 200;

// The library's clips, read through the module: for each its number (from 1, as artexport --list
// numbers them), its name as the library holds it (a character a byte) and as artexport shows it,
// its size, and its one-bit picture; the data file's name, the library's folder as artexport names
// it, and what stopped the reading short (the clips before it are all there), if anything.
// library is { data: { name, bytes }, names: { name, bytes } }. A generator, which yields the
// number of clips read so far every clipsAStep clips; readLibrary() runs it at once,
// readLibraryInSlices() a slice at a time.
function* readingSteps(exporter, library) {
  const m = exporter.module;
  if (!exporter.open(library)) {
    throw new Error(`${library.data.name}: not the data file of a clip library (${exporter.dataFilesListed})`);
  }
  const clips = [];
  for (;;) {
    if (exporter.current !== library) {
      throw new Error(`${library.data.name}: another library was read while this one was`);
    }
    const count = m._artexport_read_clips(clipsAStep);
    while (clips.length < count) clips.push(clipOf(exporter, clips.length + 1));
    if (m._artexport_read_ended()) break;
    yield clips.length;
  }
  const count = clips.length;
  const what = exporter.text(m._artexport_damage());
  const dataName = library.data.name;
  const damage = what === '' ? null : {
    what,
    afterClip: count,
    message: `${dataName}: ${what} after clip ${count}; the rest is not read`,
  };
  const folder = exporter.withString(dataName, (name) => exporter.text(m._artexport_folder_name(name)));
  return { exporter, library, dataName, folder, clips, damage };
}

function clipOf(exporter, number) {
  const m = exporter.module;
  const name = exporter.text(m._artexport_clip_name(number));
  const width = m._artexport_picture_width(number);
  const height = m._artexport_picture_height(number);
  const inkAt = m._artexport_picture_ink(number);
  const inkBytes = ((width + 7) >> 3) * height;
  return {
    number,
    name,
    shownName: exporter.text(m._artexport_clip_shown_name(number)),
    width: m._artexport_clip_width(number),
    rows: m._artexport_clip_rows(number),
    picture: { width, height, ink: inkAt ? m.HEAPU8.slice(inkAt, inkAt + inkBytes) : new Uint8Array(0) },
  };
}

function readLibrary(exporter, library) {
  return runWhole(readingSteps(exporter, library));
}

// The same, a slice at a time: onSlice(clips read so far) after each; null once wanted() is false.
function readLibraryInSlices(exporter, library, { onSlice, wanted } = {}) {
  return runInSlices(readingSteps(exporter, library), { onSlice, wanted });
}

// The proportions in which a clip's pixels are shown, by artexport's names for --proportions, in
// the module's numbering: square as the clip's bits are, each pixel 1.2 times as tall as wide as
// the PC's screen showed it, or two wide and three tall as the 8-bit programs printed it. wide and
// tall are a clip pixel's size in the gallery, in square pixels.
const proportionsTable = [
  { name: 'square', label: 'square', wide: 1, tall: 1 },
  { name: 'screen', label: 'as on the screen', wide: 1, tall: 1.2 },
  { name: 'printed', label: 'as printed', wide: 2, tall: 3 },
];

function proportionsNumber(name) {
  const number = proportionsTable.findIndex((row) => row.name === name);
  if (number < 0) throw new Error(`no such proportions: ${name} (square, screen or printed)`);
  return number;
}

// The clip's files, one a format of artexport's table, in its order: each with its
// format, its name as artexport gives it, and its bytes, or null and why no file is made. The PNG
// and SVG files are in the proportions named, as artexport's --proportions makes them.
function clipFiles(contents, number, proportions = 'square') {
  const { exporter } = contents;
  const m = exporter.module;
  const p = proportionsNumber(proportions);
  exporter.hold(contents.library);
  return exporter.formats.map((format) => {
    const f = exporter.formatNumber(format);
    const name = exporter.text(m._artexport_file_name(number, f));
    const size = m._artexport_encode(number, f, p);
    if (size < 0) {
      return { format, name, bytes: null, failure: exporter.text(m._artexport_failure()) };
    }
    const at = m._artexport_file_bytes();
    return { format, name, bytes: m.HEAPU8.slice(at, at + size), failure: null };
  });
}

// ---- ZIP ---------------------------------------------------------------------------------------

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The fields of a plain ZIP hold at most this many files, and offsets and sizes below 4 GiB; a
// larger archive is a ZIP64 one, whose records beside them hold 64-bit numbers.
const plainZipFiles = 0xffff;
const plainZipBytes = 0xffffffff;

// A ZIP archive of files stored as they are, dated date, written file after file: a plain ZIP
// while it holds at most 65,535 files and 4 GiB, a ZIP64 one beyond. Its pieces are byte arrays,
// or Blobs once packed, which the browser may keep out of the page's memory.
class ZipWriter {
  constructor(date = new Date()) {
    this.time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    this.date = (Math.max(date.getFullYear() - 1980, 0) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    this.files = [];       // the local headers and the files' bytes
    this.central = [];     // the central directory's entries
    this.offset = 0;       // the bytes of this.files
    this.centralSize = 0;
    this.count = 0;
  }

  add(fileName, bytes) {
    const name = utf8.encode(fileName);
    const crc = crc32(bytes);
    const size = bytes.length;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);  // local file header signature
    local.setUint16(4, 20, true);          // version needed to extract: 2.0
    local.setUint16(6, 0x0800, true);      // flags: the name is UTF-8
    local.setUint16(8, 0, true);           // method: stored
    local.setUint16(10, this.time, true);
    local.setUint16(12, this.date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);       // compressed size
    local.setUint32(22, size, true);       // uncompressed size
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);          // extra field length
    this.files.push(new Uint8Array(local.buffer), name, bytes);

    // A local header at 4 GiB or beyond is found through the entry's ZIP64 extra field.
    const far = this.offset >= plainZipBytes;
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);  // central file header signature
    entry.setUint16(4, far ? 45 : 20, true);  // version made by: 2.0 (4.5 for ZIP64), MS-DOS
    entry.setUint16(6, far ? 45 : 20, true);  // version needed to extract
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, 0, true);
    entry.setUint16(12, this.time, true);
    entry.setUint16(14, this.date, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, size, true);
    entry.setUint32(24, size, true);
    entry.setUint16(28, name.length, true);
    entry.setUint16(30, far ? 12 : 0, true);  // extra field length
    // Comment, disk number, internal and external attributes: none.
    entry.setUint32(42, far ? 0xffffffff : this.offset, true);  // where the local header is
    this.central.push(new Uint8Array(entry.buffer), name);
    this.centralSize += 46 + name.length;
    if (far) {
      const extra = new DataView(new ArrayBuffer(12));
      extra.setUint16(0, 0x0001, true);    // ZIP64 extended information
      extra.setUint16(2, 8, true);
      extra.setBigUint64(4, BigInt(this.offset), true);
      this.central.push(new Uint8Array(extra.buffer));
      this.centralSize += 12;
    }
    this.offset += 30 + name.length + size;
    this.count++;
  }

  // Whether the archive as it stands needs ZIP64's records.
  get zip64() {
    return this.count > plainZipFiles || this.offset >= plainZipBytes || this.centralSize >= plainZipBytes;
  }

  // Puts the pieces written so far into Blobs, out of the page's memory where the browser likes.
  pack() {
    this.files = [new Blob(this.files)];
    this.central = [new Blob(this.central)];
  }

  // The archive's pieces in their order: the files, the central directory and its end.
  finish() {
    const tail = [];
    if (this.zip64) {
      const record = new DataView(new ArrayBuffer(56));
      record.setUint32(0, 0x06064b50, true);  // ZIP64 end of central directory signature
      record.setBigUint64(4, 44n, true);      // the size of the rest of the record
      record.setUint16(12, 45, true);         // version made by: 4.5
      record.setUint16(14, 45, true);         // version needed to extract
      // This disk, and the disk where the central directory starts: 0.
      record.setBigUint64(24, BigInt(this.count), true);  // entries on this disk
      record.setBigUint64(32, BigInt(this.count), true);  // entries in all
      record.setBigUint64(40, BigInt(this.centralSize), true);
      record.setBigUint64(48, BigInt(this.offset), true);  // where the central directory is
      const locator = new DataView(new ArrayBuffer(20));
      locator.setUint32(0, 0x07064b50, true);  // ZIP64 end of central directory locator signature
      locator.setBigUint64(8, BigInt(this.offset + this.centralSize), true);  // where the record is
      locator.setUint32(16, 1, true);          // disks in all
      tail.push(new Uint8Array(record.buffer), new Uint8Array(locator.buffer));
    }
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);      // end of central directory signature
    end.setUint16(8, Math.min(this.count, plainZipFiles), true);   // entries on this disk
    end.setUint16(10, Math.min(this.count, plainZipFiles), true);  // entries in all
    end.setUint32(12, Math.min(this.centralSize, plainZipBytes), true);
    end.setUint32(16, Math.min(this.offset, plainZipBytes), true);  // where the central directory is
    tail.push(new Uint8Array(end.buffer));
    return [...this.files, ...this.central, ...tail];
  }
}

function joined(parts) {
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

// A ZIP archive of the files ({ name, bytes }), dated date, in one byte array.
function makeZip(files, date = new Date()) {
  const zip = new ZipWriter(date);
  for (const file of files) zip.add(file.name, file.bytes);
  return joined(zip.finish());
}

// Puts every file of every clip into zip, in the library's folder as artexport writes them for a
// run of several libraries (ANIMALS/CAT.png, ANIMALS/CAT.pcx, ...): a generator that yields after
// each clip its number, and returns the files that could not be made ("CAT.pcx: why").
function* zipSteps(contents, zip, proportions) {
  const missing = [];
  for (const clip of contents.clips) {
    for (const file of clipFiles(contents, clip.number, proportions)) {
      if (file.bytes) {
        zip.add(`${contents.folder}/${file.name}`, file.bytes);
      } else {
        missing.push(`${file.name}: ${file.failure}`);
      }
    }
    yield clip.number;
  }
  return missing;
}

// Every file of every clip in one ZIP, at once, in the proportions named:
// { name: 'ANIMALS.zip', bytes, missing }.
function zipLibrary(contents, date = new Date(), proportions = 'square') {
  const zip = new ZipWriter(date);
  proportionsNumber(proportions);
  const missing = runWhole(zipSteps(contents, zip, proportions));
  return { name: `${contents.folder}.zip`, bytes: joined(zip.finish()), missing };
}

// A browser keeps the Blobs of a page up to a limit of its own (a few hundred MB in some); a Blob
// beyond it cannot be read, and its download fails out of the page's sight. So the ZIP is read
// back (its last byte) every so many bytes as it grows, and once whole.
const zipCheckBytes = 32 * 1024 * 1024;

function megabytes(bytes) {
  return `${counted(Math.ceil(bytes / (1024 * 1024)))} MB`;
}

async function checkKept(blob, where) {
  try {
    await blob.slice(Math.max(blob.size - 1, 0)).arrayBuffer();
  } catch (failure) {
    throw new Error(`the browser would not keep it beyond ${megabytes(blob.size)}${where} ` +
                    `(${failure && failure.message ? failure.message : failure}); ` +
                    'artexport --format all,svg writes the files of a library of any size');
  }
}

// The same (proportions among the options) a slice at a time, onSlice(the last clip put in) after each, its pieces packed into
// Blobs as it goes: { name, blob, files, zip64, missing }, or null once wanted() is false.
async function zipLibraryInSlices(contents, { date = new Date(), proportions = 'square', onSlice = () => {}, wanted } = {}) {
  const zip = new ZipWriter(date);
  proportionsNumber(proportions);
  let checked = 0;
  const missing = await runInSlices(zipSteps(contents, zip, proportions), {
    onSlice: async (clip) => {
      zip.pack();
      if (zip.offset - checked >= zipCheckBytes) {
        checked = zip.offset;
        await checkKept(zip.files[0], `, at clip ${counted(clip)} of ${counted(contents.clips.length)}`);
      }
      onSlice(clip);
    },
    wanted,
  });
  if (!missing) return null;
  const blob = new Blob(zip.finish(), { type: 'application/zip' });
  await checkKept(blob, '');
  return { name: `${contents.folder}.zip`, blob, files: zip.count, zip64: zip.zip64, missing };
}

// ---- The gallery in the page -------------------------------------------------------------------

// The sheet's layout, as artexport's catalogue sheet lays it out: cells in a grid, each framed and
// holding the picture area (the library's largest clip, enlarged), each clip centred in it, and the
// label ("7 BIG DOG", the number in grey) under it.
const cellGap = 8;
const cellInset = 8;
const labelGap = 6;
const labelHeight = 18;
const leastCellWidth = 120;
const mostCanvasHeight = 8192;  // a canvas of the sheet holds the rows of cells that fit in this

const styleText = `
.clip-gallery { font: 14px/1.3 system-ui, sans-serif; color: #000; background: #fff; padding: 8px;
  max-width: 100%; box-sizing: border-box; }
.clip-gallery .title { font-size: 1.1em; font-weight: bold; margin: 0 0 .5em; overflow-wrap: anywhere; }
.clip-gallery .damage { color: #a00; margin: 0 0 .5em; overflow-wrap: anywhere; }
.clip-gallery .tools { position: sticky; top: 0; z-index: 1; background: #fff; display: flex; flex-wrap: wrap;
  align-items: center; gap: 6px; padding: 4px 0 8px; }
.clip-gallery .tools button { font: inherit; font-size: 13px; min-height: 36px; min-width: 44px; padding: 2px 8px;
  cursor: pointer; }
.clip-gallery .tools select { font: inherit; font-size: 13px; min-height: 36px; }
.clip-gallery .chosen { font-family: ui-monospace, monospace; overflow-wrap: anywhere; }
.clip-gallery .progress, .clip-gallery .zip { margin: 0 0 .5em; overflow-wrap: anywhere; }
.clip-gallery .problem { color: #a00; }
.clip-gallery .sheet { position: relative; }
.clip-gallery .band { position: relative; content-visibility: auto; }
.clip-gallery .band + .band { margin-top: ${cellGap}px; }
.clip-gallery .sheet canvas { position: absolute; left: 0; image-rendering: pixelated; image-rendering: crisp-edges; }
.clip-gallery ol { position: relative; list-style: none; margin: 0; padding: 0; display: grid; gap: ${cellGap}px; }
.clip-gallery li { box-sizing: border-box; border: 1px solid #969696; }
.clip-gallery .clip { all: unset; box-sizing: border-box; width: 100%; height: 100%; cursor: pointer;
  display: flex; flex-direction: column; justify-content: flex-end; padding: 0 4px ${cellInset - 1}px;
  touch-action: manipulation; }
.clip-gallery .clip:focus-visible { outline: 3px solid #06c; outline-offset: -3px; }
.clip-gallery .clip:hover, .clip-gallery .clip[aria-current="true"] { background: rgba(0, 102, 204, .08); }
.clip-gallery .label { font: 13px/${labelHeight}px ui-monospace, monospace; height: ${labelHeight}px; text-align: center;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.clip-gallery .number { color: #969696; }
`;

// The style, given to the document once as a sheet of the CSS object model: a page's Content
// Security Policy that forbids inline style (as the page's does) blocks a <style> element, not that.
let styleAdopted = false;
function adoptStyle() {
  if (styleAdopted) return;
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(styleText);
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  styleAdopted = true;
}

// Hands the bytes (a byte array or a Blob) over as a download of that name.
function download(name, bytes) {
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes], { type: 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// The largest width or height of the clips' pictures (0 for none), however many they are.
function largest(clips, dimension) {
  return clips.reduce((most, clip) => Math.max(most, clip.picture[dimension]), 0);
}

// Every clip's picture at one pixel a pixel, in columns of pictures one above the other, in one
// canvas: the sheet's canvases copy them from there, enlarged.
function drawPictures(clips) {
  const widest = Math.max(1, largest(clips, 'width'));
  const places = [];
  let x = 0;
  let y = 0;
  let height = 1;
  for (const clip of clips) {
    if (y > 0 && y + clip.picture.height > mostCanvasHeight) {
      x += widest;
      y = 0;
    }
    places.push({ x, y });
    y += clip.picture.height;
    height = Math.max(height, y);
  }
  const canvas = document.createElement('canvas');
  canvas.width = x + widest;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const image = context.createImageData(canvas.width, canvas.height);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(0xffffffff);  // white paper
  clips.forEach((clip, index) => {
    const { width: w, height: h, ink } = clip.picture;
    const rowBytes = (w + 7) >> 3;
    const { x: left, y: top } = places[index];
    for (let row = 0; row < h; row++) {
      const at = (top + row) * canvas.width + left;
      for (let i = 0; i < rowBytes; i++) {
        const eight = ink[row * rowBytes + i];
        for (let k = 0; eight !== 0 && k < 8; k++) {
          if (eight & (0x80 >> k)) pixels[at + 8 * i + k] = 0xff000000;  // black ink
        }
      }
    }
  });
  context.putImageData(image, 0, 0);
  return { canvas, places };
}

// The grid for a sheet as wide as room: the largest scale (2, else 1) that gives two columns, or
// the one asked for, each clip pixel shown shape.wide x shape.tall times the scale (a row of
// pixels a whole number of the page's pixels tall, the rows of a picture shown 1.2 times as tall
// taking one more every so many). pictureWidth(w) and pictureHeight(h) are a picture's size on it.
function planSheet(clips, room, askedScale, shape = proportionsTable[0]) {
  const widest = largest(clips, 'width');
  const tallest = largest(clips, 'height');
  const plan = (scale) => {
    const pictureWidth = (w) => w * shape.wide * scale;
    const pictureHeight = (h) => Math.round(h * shape.tall * scale);
    const cellWidth = Math.max(pictureWidth(widest) + 2 * cellInset, leastCellWidth);
    const cellHeight = 2 * cellInset + pictureHeight(tallest) + labelGap + labelHeight;
    const columns = Math.max(1, Math.min(clips.length, Math.floor((room + cellGap) / (cellWidth + cellGap))));
    // Cells of more than one row share the room out, for longer labels.
    const shared = columns < clips.length ? Math.floor((room - (columns - 1) * cellGap) / columns) : 0;
    return {
      scale, shape, pictureWidth, pictureHeight, widest, tallest, cellWidth: Math.max(cellWidth, shared), cellHeight, columns,
      rows: Math.ceil(clips.length / columns),
    };
  };
  if (askedScale) return plan(askedScale);
  const large = plan(2);
  return large.columns >= Math.min(2, clips.length) ? large : plan(1);
}

// The canvases of a band of the sheet, each of whole rows of cells, every clip centred in its
// cell's picture area; the cells' buttons lie over them.
function drawSheet(sheet, clips, pictures, layout) {
  const { pictureWidth, pictureHeight, cellWidth, cellHeight, columns, rows } = layout;
  const pitch = cellHeight + cellGap;
  const width = columns * cellWidth + (columns - 1) * cellGap;
  const rowsPerCanvas = Math.max(1, Math.floor(mostCanvasHeight / pitch));
  const canvases = [];
  for (let first = 0; first < rows; first += rowsPerCanvas) {
    const bandRows = Math.min(rowsPerCanvas, rows - first);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = bandRows * pitch - cellGap;
    canvas.style.top = `${first * pitch}px`;
    canvas.setAttribute('aria-hidden', 'true');
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    for (let row = first; row < first + bandRows; row++) {
      for (let column = 0; column < columns; column++) {
        const index = row * columns + column;
        if (index >= clips.length) break;
        const { width: w, height: h } = clips[index].picture;
        const left = column * (cellWidth + cellGap);
        const top = (row - first) * pitch;
        context.fillStyle = '#fff';
        context.fillRect(left, top, cellWidth, cellHeight);
        if (w === 0 || h === 0) continue;
        const areaLeft = left + Math.floor((cellWidth - pictureWidth(layout.widest)) / 2);
        const x = areaLeft + Math.floor((pictureWidth(layout.widest) - pictureWidth(w)) / 2);
        const y = top + cellInset + Math.floor((pictureHeight(layout.tallest) - pictureHeight(h)) / 2);
        const from = pictures.places[index];
        context.drawImage(pictures.canvas, from.x, from.y, w, h, x, y, pictureWidth(w), pictureHeight(h));
      }
    }
    canvases.push(canvas);
  }
  sheet.querySelectorAll('canvas').forEach((canvas) => canvas.remove());
  sheet.prepend(...canvases);
}

// The clips of one band of the sheet: a block of cells that is laid out, and whose pictures are
// drawn, only while it is near the part of the page on show, so that a library of any size is
// drawn as quickly as a small one.
const bandClips = 256;

// The clip whose files the gallery in a container offers, as chooseClip() tells it: the gallery's
// way to choose it ({ choose, root }), or the number told before the gallery had its files' bar.
const chosenClips = new WeakMap();

// The proportions the galleries show their clips in, and make their PNG and SVG files in, as the
// user last chose them: square until then.
let shownProportions = 'square';

// Makes the gallery in container offer the files of clip number (the clip on the page's screen);
// told before the gallery is drawn that far, that clip is the one it offers first.
function chooseClip(container, number) {
  const entry = chosenClips.get(container);
  if (entry && entry.choose && entry.root.isConnected) {
    entry.choose(number);
  } else {
    chosenClips.set(container, { number });
  }
}

// Draws the gallery of library into container: the title (the data file and its number of clips),
// what is wrong with a damaged library, the files of the clip chosen and a ZIP of all the files,
// and every clip with its number and name, its pixels in the proportions chosen in the bar (square,
// as on the screen, as printed), which its PNG and SVG files and the ZIP take too. A clip clicked, tapped, or chosen with Enter or Space
// calls onClipClicked(number) and becomes the clip whose files are offered, as one told by
// chooseClip() does. A large library is
// read and drawn a slice at a time, a line telling how far, the browser drawing and answering
// between the slices (the gallery is marked aria-busy meanwhile). Resolves to the library's
// contents once drawn, or to null when the gallery was taken off the page first.
async function mountGallery(container, library, { onClipClicked = () => {}, scale } = {}) {
  const exporter = await loadExporter();
  const root = element('section', 'clip-gallery');
  root.setAttribute('aria-label', 'Gallery of the library');
  root.setAttribute('aria-busy', 'true');
  adoptStyle();
  const wanted = () => root.isConnected;
  const progress = element('p', 'progress', `Reading ${library.data.name}…`);
  progress.setAttribute('role', 'status');
  root.append(progress);
  container.replaceChildren(root);
  const tell = (line, text) => {
    line.textContent = text;
    line.classList.add('problem');
    line.setAttribute('role', 'alert');
  };

  let contents;
  try {
    contents = await readLibraryInSlices(exporter, library, {
      onSlice: (read) => {
        progress.textContent = `Reading ${library.data.name}: ${counted(read)} clips so far…`;
      },
      wanted,
    });
  } catch (error) {
    if (!wanted()) return null;
    root.removeAttribute('aria-busy');
    tell(progress, error.message);
    progress.className = 'damage';
    throw error;
  }
  if (!contents) return null;
  const { clips } = contents;
  const title = element('h2', 'title', `${contents.dataName}  ${clips.length} ${clips.length === 1 ? 'clip' : 'clips'}`);
  root.prepend(title);
  if (contents.damage || clips.length === 0) {
    const message = element('p', 'damage', contents.damage ? contents.damage.message
      : `${contents.dataName}: the library holds no clip`);
    message.setAttribute('role', 'alert');
    title.after(message);
  }
  if (clips.length === 0) {
    progress.remove();
    root.removeAttribute('aria-busy');
    return contents;
  }

  // The files of the chosen clip, and all of them at once; a line tells how the ZIP goes.
  const tools = element('div', 'tools');
  tools.setAttribute('role', 'group');
  tools.setAttribute('aria-label', 'Files');
  const chosenLabel = element('span', 'chosen');
  chosenLabel.setAttribute('aria-live', 'polite');
  tools.append(chosenLabel);
  const zipLine = element('p', 'zip');
  zipLine.setAttribute('aria-live', 'polite');
  zipLine.hidden = true;
  let chosen = 1;
  // The proportions of the clips' pixels, for the pictures and the files alike.
  const proportionsLabel = element('label', 'proportions', 'Pixels: ');
  const proportionsChoice = element('select');
  for (const row of proportionsTable) {
    const option = element('option', null, row.label);
    option.value = row.name;
    proportionsChoice.append(option);
  }
  proportionsChoice.value = shownProportions;
  proportionsChoice.title = 'The proportions of the clips\' pixels, in the gallery and in the PNG and SVG files';
  proportionsChoice.addEventListener('change', () => {
    shownProportions = proportionsChoice.value;
    layout = null;
    lay();
  });
  proportionsLabel.append(proportionsChoice);
  tools.prepend(proportionsLabel);
  const fileButtons = exporter.formats.map((format, f) => {
    const save = element('button', null, exporter.formatLabel(format));
    save.type = 'button';
    save.addEventListener('click', () => {
      const file = clipFiles(contents, chosen, shownProportions)[f];
      try {
        if (!file.bytes) throw new Error(file.failure);
        download(file.name, file.bytes);
      } catch (failure) {
        chosenLabel.textContent = `${file.name}: ${failure.message ?? failure}`;
      }
    });
    return save;
  });
  const zipButton = element('button', null, 'All as one ZIP');
  zipButton.type = 'button';
  zipButton.addEventListener('click', () => makeTheZip());
  tools.append(...fileButtons, zipButton);
  progress.before(tools, zipLine);

  // Every file of every clip in one ZIP, made a slice at a time. A plain ZIP holds at most 65,535
  // files (10,922 clips of six files) and 4 GiB; a larger one is made as a ZIP64 file, and said so
  // before it is begun. Whatever fails is told in the line.
  const makeTheZip = async () => {
    const name = `${contents.folder}.zip`;
    const files = clips.length * exporter.formats.length;
    const about = files > plainZipFiles
      ? `${counted(files)} files, more than the ${counted(plainZipFiles)} that a plain ZIP holds, so it is a ZIP64 file`
      : `${counted(files)} files`;
    zipButton.disabled = true;
    zipLine.hidden = false;
    zipLine.className = 'zip';
    zipLine.removeAttribute('role');
    zipLine.textContent = `Making ${name} (${about})…`;
    try {
      const zip = await zipLibraryInSlices(contents, {
        proportions: shownProportions,
        onSlice: (clip) => {
          zipLine.textContent = `Making ${name} (${about}): clip ${counted(clip)} of ${counted(clips.length)}…`;
        },
        wanted,
      });
      if (!zip) return;
      download(zip.name, zip.blob);
      const kind = zip.zip64 ? ', a ZIP64 file (more than a plain ZIP holds)' : '';
      if (zip.missing.length === 0) {
        zipLine.textContent = `${zip.name}: ${counted(zip.files)} files${kind}.`;
      } else {
        const named = zip.missing.slice(0, 3).join('; ') + (zip.missing.length > 3 ? `; and ${counted(zip.missing.length - 3)} more` : '');
        tell(zipLine, `${zip.name}: ${counted(zip.files)} files${kind}; ${counted(zip.missing.length)} could not be made and are not in it: ${named}`);
      }
    } catch (failure) {
      tell(zipLine, `${name} could not be made: ${failure && failure.message ? failure.message : failure}`);
    } finally {
      zipButton.disabled = false;
    }
  };

  // The sheet: bands of cells, their pictures drawn while they are near the view.
  const sheet = element('div', 'sheet');
  const bands = [];
  for (let first = 0; first < clips.length; first += bandClips) {
    const band = { element: element('div', 'band'), list: element('ol'), clips: clips.slice(first, first + bandClips), near: false };
    band.list.start = first + 1;
    band.element.append(band.list);
    bands.push(band);
  }
  sheet.append(...bands.map((band) => band.element));
  root.append(sheet);

  const buttons = [];  // the clips' buttons made so far, by number from 0
  const choose = (number) => {
    if (!(number >= 1 && number <= clips.length)) return;
    buttons[chosen - 1]?.removeAttribute('aria-current');
    chosen = number;
    buttons[chosen - 1]?.setAttribute('aria-current', 'true');
    const clip = clips[chosen - 1];
    chosenLabel.textContent = `Files of ${clip.number} ${clip.shownName}:`;
    fileButtons.forEach((save, f) => {
      save.title = `Download clip ${clip.number} as ${exporter.formatLabel(exporter.formats[f])}`;
    });
  };
  choose(1);
  const told = chosenClips.get(container);
  if (told && !told.choose) choose(told.number);
  chosenClips.set(container, { choose, root });
  sheet.addEventListener('click', (event) => {
    const button = event.target.closest('button.clip');
    if (!button) return;
    choose(Number(button.dataset.number));
    onClipClicked(Number(button.dataset.number));
  });

  // The bands' pictures: drawn as a band comes near the view, and let go as it leaves it.
  let layout = null;
  const drawBand = (band) => {
    try {
      drawSheet(band.element, band.clips, drawPictures(band.clips), layout);
    } catch (failure) {
      tell(progress, `The clips' pictures could not be drawn: ${failure && failure.message ? failure.message : failure}`);
      sheet.before(progress);
    }
  };
  const watcher = typeof IntersectionObserver === 'function'
    ? new IntersectionObserver((entries) => {
      for (const entry of entries) {
        const band = bands.find((one) => one.element === entry.target);
        band.near = entry.isIntersecting;
        if (band.near) {
          drawBand(band);
        } else {
          band.element.querySelectorAll('canvas').forEach((canvas) => canvas.remove());
        }
      }
    }, { rootMargin: '100% 0px' })
    : null;
  let observer = null;
  const lay = () => {
    if (!root.isConnected) {
      observer?.disconnect();  // the gallery has been taken off the page
      watcher?.disconnect();
      return;
    }
    const shape = proportionsTable[proportionsNumber(shownProportions)];
    const next = planSheet(clips, Math.max(root.clientWidth - 16, 0), scale, shape);
    if (layout && next.columns === layout.columns && next.scale === layout.scale && next.cellWidth === layout.cellWidth) {
      return;
    }
    layout = next;
    const pitch = layout.cellHeight + cellGap;
    for (const band of bands) {
      band.list.style.gridTemplateColumns = `repeat(${layout.columns}, ${layout.cellWidth}px)`;
      band.list.style.gridAutoRows = `${layout.cellHeight}px`;
      band.element.style.height = `${Math.ceil(band.clips.length / layout.columns) * pitch - cellGap}px`;
      if (!watcher || band.near) drawBand(band);
    }
  };
  lay();
  bands.forEach((band) => watcher?.observe(band.element));
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(lay);
    observer.observe(root);
  }

  // The cells' buttons, a slice at a time.
  function* cellSteps() {
    for (const clip of clips) {
      const item = element('li');
      const button = element('button', 'clip');
      button.type = 'button';
      button.dataset.number = clip.number;
      button.setAttribute('aria-label', `Clip ${clip.number}, ${clip.shownName}`);
      if (clip.number === chosen) button.setAttribute('aria-current', 'true');
      const label = element('span', 'label');
      label.title = `${clip.number} ${clip.shownName}`;
      label.append(element('span', 'number', `${clip.number} `), element('span', 'name', clip.shownName));
      button.append(label);
      item.append(button);
      bands[Math.floor((clip.number - 1) / bandClips)].list.append(item);
      buttons.push(button);
      yield clip.number;
    }
    return true;
  }
  const drawn = await runInSlices(cellSteps(), {
    onSlice: (number) => {
      progress.textContent = `Drawing the gallery: ${counted(number)} of ${counted(clips.length)} clips…`;
    },
    wanted,
  });
  if (!drawn) return null;
  if (!progress.classList.contains('problem')) progress.remove();
  root.removeAttribute('aria-busy');
  return contents;
}

return {
  mountGallery, chooseClip, loadExporter, loadArchiveReader, looksLikeContainer, searchContainer, readLibrary, readLibraryInSlices, clipFiles, zipLibrary, zipLibraryInSlices, makeZip,
  ZipWriter, crc32,
};
})();
