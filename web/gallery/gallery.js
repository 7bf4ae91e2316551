// The gallery of a clip library in the page: every clip with its number and name, as artexport's
// catalogue sheet shows them, each clip's files (PNG, PCX, both picture files, BSV) as downloads
// named as artexport names them, and all of them at once in one ZIP. The library is read and the
// files made by artexport-web, the clip library itself compiled to WebAssembly; nothing is sent
// anywhere.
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
    this.formats = [];
    for (let f = 0; f < module._artexport_format_count(); f++) {
      this.formats.push(this.text(module._artexport_format_name(f)));
    }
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

  // Makes the module hold the library (read again when it holds another); the number of clips,
  // or -1 for a data file of no library's kind.
  hold(library) {
    if (this.current === library) return this.module._artexport_clip_count();
    this.current = library;
    return this.withString(library.data.name, (name) =>
      this.withBytes(library.data.bytes, (data) =>
        this.withBytes(library.names.bytes, (names) =>
          this.module._artexport_read(name, data, library.data.bytes.length, names, library.names.bytes.length))));
  }
}

// ---- Reading a library -------------------------------------------------------------------------

// A name as artexport shows it on the terminal: bytes outside printable ASCII as \xNN.
function shownName(name) {
  let out = '';
  for (const c of name) {
    const code = c.charCodeAt(0);
    out += code >= 0x20 && code < 0x7f ? c : '\\x' + code.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

// The library's clips, read through the module: for each its number (from 1, as artexport --list
// numbers them), its name as the library holds it (a character a byte) and as artexport shows it,
// its size, and its one-bit picture; the data file's name, the library's folder as artexport names
// it, and what stopped the reading short (the clips before it are all there), if anything.
// library is { data: { name, bytes }, names: { name, bytes } }.
function readLibrary(exporter, library) {
  const m = exporter.module;
  exporter.current = null;
  const count = exporter.hold(library);
  if (count < 0) {
    throw new Error(`${library.data.name}: not the data file of a clip library (.DAT, .POG or .SHP)`);
  }
  const clips = [];
  for (let number = 1; number <= count; number++) {
    const name = exporter.text(m._artexport_clip_name(number));
    const width = m._artexport_picture_width(number);
    const height = m._artexport_picture_height(number);
    const inkAt = m._artexport_picture_ink(number);
    const inkBytes = ((width + 7) >> 3) * height;
    clips.push({
      number,
      name,
      shownName: shownName(name),
      width: m._artexport_clip_width(number),
      rows: m._artexport_clip_rows(number),
      picture: { width, height, ink: inkAt ? m.HEAPU8.slice(inkAt, inkAt + inkBytes) : new Uint8Array(0) },
    });
  }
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

// The clip's files, one a format in artexport's order (png, pcx, pic, basic, bsv): each with its
// format, its name as artexport gives it, and its bytes, or null and why no file is made.
function clipFiles(contents, number) {
  const { exporter } = contents;
  const m = exporter.module;
  exporter.hold(contents.library);
  return exporter.formats.map((format, f) => {
    const name = exporter.text(m._artexport_file_name(number, f));
    const size = m._artexport_encode(number, f);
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

// A ZIP archive of the files ({ name, bytes }) stored as they are, dated date. Its fields hold at
// most 65,535 files and 4 GiB.
function makeZip(files, date = new Date()) {
  const total = files.reduce((sum, file) => sum + 76 + 2 * file.name.length + file.bytes.length, 22);
  if (files.length > 0xffff || total > 0xffffffff) {
    throw new Error(`${files.length} files are too many for one ZIP file`);
  }
  const dosTime = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
  const dosDate = (Math.max(date.getFullYear() - 1980, 0) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const file of files) {
    const name = utf8.encode(file.name);
    const crc = crc32(file.bytes);
    const size = file.bytes.length;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);  // local file header signature
    local.setUint16(4, 20, true);          // version needed to extract: 2.0
    local.setUint16(6, 0x0800, true);      // flags: the name is UTF-8
    local.setUint16(8, 0, true);           // method: stored
    local.setUint16(10, dosTime, true);
    local.setUint16(12, dosDate, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);       // compressed size
    local.setUint32(22, size, true);       // uncompressed size
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);          // extra field length
    parts.push(new Uint8Array(local.buffer), name, file.bytes);

    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);  // central file header signature
    entry.setUint16(4, 20, true);          // version made by: 2.0, MS-DOS
    entry.setUint16(6, 20, true);          // version needed to extract
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, 0, true);
    entry.setUint16(12, dosTime, true);
    entry.setUint16(14, dosDate, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, size, true);
    entry.setUint32(24, size, true);
    entry.setUint16(28, name.length, true);
    // Extra field, comment, disk number, internal and external attributes: none.
    entry.setUint32(42, offset, true);     // where the local header is
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + size;
  }
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);      // end of central directory signature
  end.setUint16(8, files.length, true);    // entries on this disk
  end.setUint16(10, files.length, true);   // entries in all
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);         // where the central directory is
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const zip = new Uint8Array(all.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of all) {
    zip.set(part, at);
    at += part.length;
  }
  return zip;
}

// Every file of every clip, in the library's folder as artexport writes them for a run of several
// libraries (ANIMALS/CAT.png, ANIMALS/CAT.pcx, ...), in one ZIP: { name: 'ANIMALS.zip', bytes }.
function zipLibrary(contents, date = new Date()) {
  const files = [];
  for (const clip of contents.clips) {
    for (const file of clipFiles(contents, clip.number)) {
      if (file.bytes) files.push({ name: `${contents.folder}/${file.name}`, bytes: file.bytes });
    }
  }
  return { name: `${contents.folder}.zip`, bytes: makeZip(files, date) };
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
.clip-gallery .chosen { font-family: ui-monospace, monospace; overflow-wrap: anywhere; }
.clip-gallery .sheet { position: relative; }
.clip-gallery .sheet canvas { position: absolute; left: 0; image-rendering: pixelated; image-rendering: crisp-edges; }
.clip-gallery ol { position: relative; list-style: none; margin: 0; padding: 0; display: grid; gap: ${cellGap}px; }
.clip-gallery li { box-sizing: border-box; border: 1px solid #969696; content-visibility: auto; contain-intrinsic-size: auto 100px; }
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

const formatLabels = { png: 'PNG', pcx: 'PCX', pic: 'PIC (C)', basic: 'PIC (BASIC)', bsv: 'BSV' };

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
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

// Every clip's picture at one pixel a pixel, in columns of pictures one above the other, in one
// canvas: the sheet's canvases copy them from there, enlarged.
function drawPictures(clips) {
  const widest = Math.max(1, ...clips.map((clip) => clip.picture.width));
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
// the one asked for.
function planSheet(clips, room, askedScale) {
  const widest = Math.max(0, ...clips.map((clip) => clip.picture.width));
  const tallest = Math.max(0, ...clips.map((clip) => clip.picture.height));
  const plan = (scale) => {
    const cellWidth = Math.max(widest * scale + 2 * cellInset, leastCellWidth);
    const cellHeight = 2 * cellInset + tallest * scale + labelGap + labelHeight;
    const columns = Math.max(1, Math.min(clips.length, Math.floor((room + cellGap) / (cellWidth + cellGap))));
    // Cells of more than one row share the room out, for longer labels.
    const shared = columns < clips.length ? Math.floor((room - (columns - 1) * cellGap) / columns) : 0;
    return {
      scale, widest, tallest, cellWidth: Math.max(cellWidth, shared), cellHeight, columns,
      rows: Math.ceil(clips.length / columns),
    };
  };
  if (askedScale) return plan(askedScale);
  const large = plan(2);
  return large.columns >= Math.min(2, clips.length) ? large : plan(1);
}

// The sheet's canvases, each a band of whole rows of cells, every clip centred in its cell's
// picture area; the cells' buttons lie over them.
function drawSheet(sheet, clips, pictures, layout) {
  const { scale, cellWidth, cellHeight, columns, rows } = layout;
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
        const areaLeft = left + Math.floor((cellWidth - layout.widest * scale) / 2);
        const x = areaLeft + Math.floor((layout.widest * scale - w * scale) / 2);
        const y = top + cellInset + Math.floor((layout.tallest * scale - h * scale) / 2);
        const from = pictures.places[index];
        context.drawImage(pictures.canvas, from.x, from.y, w, h, x, y, w * scale, h * scale);
      }
    }
    canvases.push(canvas);
  }
  sheet.querySelectorAll('canvas').forEach((canvas) => canvas.remove());
  sheet.prepend(...canvases);
}

// Draws the gallery of library into container: the title (the data file and its number of clips),
// what is wrong with a damaged library, the files of the clip chosen and a ZIP of all the files,
// and every clip with its number and name. A clip clicked, tapped, or chosen with Enter or Space
// calls onClipClicked(number) and becomes the clip whose files are offered. Resolves to the
// library's contents once drawn.
async function mountGallery(container, library, { onClipClicked = () => {}, scale } = {}) {
  const exporter = await loadExporter();
  const root = element('section', 'clip-gallery');
  root.setAttribute('aria-label', 'Gallery of the library');
  adoptStyle();

  let contents;
  try {
    contents = readLibrary(exporter, library);
  } catch (error) {
    const message = element('p', 'damage', error.message);
    message.setAttribute('role', 'alert');
    root.append(message);
    container.replaceChildren(root);
    throw error;
  }
  const { clips } = contents;
  root.append(element('h2', 'title', `${contents.dataName}  ${clips.length} ${clips.length === 1 ? 'clip' : 'clips'}`));
  if (contents.damage || clips.length === 0) {
    const message = element('p', 'damage', contents.damage ? contents.damage.message
      : `${contents.dataName}: the library holds no clip`);
    message.setAttribute('role', 'alert');
    root.append(message);
  }
  container.replaceChildren(root);
  if (clips.length === 0) return contents;

  // The files of the chosen clip, and all of them at once.
  const tools = element('div', 'tools');
  tools.setAttribute('role', 'group');
  tools.setAttribute('aria-label', 'Files');
  const chosenLabel = element('span', 'chosen');
  chosenLabel.setAttribute('aria-live', 'polite');
  tools.append(chosenLabel);
  let chosen = 1;
  const fileButtons = exporter.formats.map((format, f) => {
    const save = element('button', null, formatLabels[format] ?? format.toUpperCase());
    save.type = 'button';
    save.addEventListener('click', () => {
      const file = clipFiles(contents, chosen)[f];
      if (file.bytes) {
        download(file.name, file.bytes);
      } else {
        chosenLabel.textContent = `${file.name}: ${file.failure}`;
      }
    });
    return save;
  });
  const zipButton = element('button', null, 'All as one ZIP');
  zipButton.type = 'button';
  zipButton.addEventListener('click', () => {
    const zip = zipLibrary(contents);
    download(zip.name, zip.bytes);
  });
  tools.append(...fileButtons, zipButton);
  root.append(tools);

  const sheet = element('div', 'sheet');
  const list = element('ol');
  const buttons = clips.map((clip) => {
    const item = element('li');
    const button = element('button', 'clip');
    button.type = 'button';
    button.dataset.number = clip.number;
    button.setAttribute('aria-label', `Clip ${clip.number}, ${clip.shownName}`);
    const label = element('span', 'label');
    label.title = `${clip.number} ${clip.shownName}`;
    label.append(element('span', 'number', `${clip.number} `), element('span', 'name', clip.shownName));
    button.append(label);
    item.append(button);
    list.append(item);
    return button;
  });
  const choose = (number) => {
    buttons[chosen - 1].removeAttribute('aria-current');
    chosen = number;
    buttons[chosen - 1].setAttribute('aria-current', 'true');
    const clip = clips[chosen - 1];
    chosenLabel.textContent = `Files of ${clip.number} ${clip.shownName}:`;
    fileButtons.forEach((save, f) => {
      save.title = `Download clip ${clip.number} as ${formatLabels[exporter.formats[f]]}`;
    });
  };
  choose(1);
  list.addEventListener('click', (event) => {
    const button = event.target.closest('button.clip');
    if (!button) return;
    choose(Number(button.dataset.number));
    onClipClicked(Number(button.dataset.number));
  });
  list.addEventListener('focusin', (event) => {
    const button = event.target.closest('button.clip');
    if (button) choose(Number(button.dataset.number));
  });
  sheet.append(list);
  root.append(sheet);

  const pictures = drawPictures(clips);
  let layout = null;
  let observer = null;
  const lay = () => {
    if (observer && !root.isConnected) {
      observer.disconnect();  // the gallery has been taken off the page
      return;
    }
    const next = planSheet(clips, Math.max(root.clientWidth - 16, 0), scale);
    if (layout && next.columns === layout.columns && next.scale === layout.scale && next.cellWidth === layout.cellWidth) {
      return;
    }
    layout = next;
    list.style.gridTemplateColumns = `repeat(${layout.columns}, ${layout.cellWidth}px)`;
    list.style.gridAutoRows = `${layout.cellHeight}px`;
    drawSheet(sheet, clips, pictures, layout);
  };
  lay();
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(lay);
    observer.observe(root);
  }
  return contents;
}

return { mountGallery, loadExporter, readLibrary, clipFiles, zipLibrary, makeZip, crc32, shownName };
})();
