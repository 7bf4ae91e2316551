// The page: takes the libraries and pictures the user gives, runs ARTSPLIT or PICSHOW on them in
// the programs' module (programs.js, createPrograms), draws their screen, passes on their keys and
// hands every file a program saves to the user as a download.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // The data file's extension and its name file's, of each kind of library, and the kinds as a
  // note lists them: taken from the programs' module (its table of kinds) once it has started.
  const nameFileOf = {};
  const dataFileOf = {};
  let kindsListed = { data: '', names: '' };
  const folderOfRun = '/home/web';

  // { key, title, data: {name, bytes}, names: {name, bytes} }, and for one found in an archive or a
  // disk image what the search tells of it (found: its name file's place, kind, clips, confidence).
  const libraries = [];
  const pictures = [];    // { key, name, bytes }
  let chosen = null;      // the library the gallery follows
  let current = null;     // the run on the screen
  let waits = 0;          // key waits of the current run, for those who watch the page

  // ---- Notes: what the page tells of the files given -----------------------------------------

  function note(text, kind) {
    const item = document.createElement('li');
    item.textContent = text;
    item.className = kind || 'problem';
    $('notes').append(item);
  }

  function clearNotes() {
    $('notes').replaceChildren();
  }

  function bytesOfBase64(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  // ---- Taking the files ----------------------------------------------------------------------

  function splitName(path) {
    const slash = path.lastIndexOf('/');
    const folder = slash >= 0 ? path.slice(0, slash) : '';
    const name = path.slice(slash + 1);
    const dot = name.lastIndexOf('.');
    return {
      folder,
      name,
      stem: dot > 0 ? name.slice(0, dot) : name,
      extension: dot > 0 ? name.slice(dot + 1).toUpperCase() : '',
    };
  }

  // The items of a drop, each in every form the browser gives it, taken in the drop event itself
  // (the drop's items are gone once it is over): a file system handle (Chromium; in a page opened
  // from a file folder its entries cannot be read, the handles can), an entry (other browsers) and
  // the file itself (a dropped file in any browser).
  function itemsOfDrop(transfer) {
    if (!transfer.items) {
      return [...transfer.files].map((file) => ({ handle: Promise.resolve(null), entry: null, file }));
    }
    return [...transfer.items].filter((item) => item.kind === 'file').map((item) => ({
      handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : Promise.resolve(null),
      entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
      file: item.getAsFile(),
    }));
  }

  async function filesOfHandle(handle, folder, found) {
    const path = folder ? `${folder}/${handle.name}` : handle.name;
    if (handle.kind === 'file') {
      found.push({ path, file: await handle.getFile() });
      return;
    }
    for await (const child of handle.values()) {
      await filesOfHandle(child, path, found);
    }
  }

  async function filesOfEntry(entry, found) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      found.push({ path: entry.fullPath.replace(/^\//, ''), file });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) {
        break;
      }
      for (const child of batch) {
        await filesOfEntry(child, found);
      }
    }
  }

  const reason = (failure) => (failure && failure.message ? failure.message : String(failure));

  // Every file of a drop, the files of its folders too, each with its path in the drop; and the
  // folders that could not be read, each with why.
  async function filesOfDrop(items) {
    const files = [];
    const unread = [];
    for (const item of items) {
      const handle = await item.handle;
      let done = false;
      let failure = null;
      for (const walk of [handle && ((found) => filesOfHandle(handle, '', found)),
                          item.entry && ((found) => filesOfEntry(item.entry, found))]) {
        if (!walk || done) {
          continue;
        }
        const found = [];
        try {
          await walk(found);
          files.push(...found);
          done = true;
        } catch (error) {
          failure = failure || error;
        }
      }
      if (done) {
        continue;
      }
      const isFolder = (handle && handle.kind === 'directory') || (item.entry && item.entry.isDirectory);
      if (!isFolder && item.file) {
        files.push({ path: item.file.name, file: item.file });
      } else {
        const name = (handle && handle.name) || (item.entry && item.entry.name) || (item.file && item.file.name) || 'a folder';
        unread.push(`The folder ${name} could not be read (${reason(failure)}): give its files instead.`);
      }
    }
    return { files, unread };
  }

  function filesOfInput(input) {
    return [...input.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
  }

  // Paths in the order a person counts them: "circle-9", "circle-18", "circle-40", whatever the
  // case of the letters.
  const naturalOrder = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
  const byTitle = (a, b) => naturalOrder.compare(a.title, b.title);

  // Pairs each data file with its name file (the same folder and stem, any letter case), keeps
  // the pictures, and tells what is left over and what could not be read. The files are taken, and
  // listed, in natural order.
  async function takeFiles(unordered, unread = []) {
    await kindsKnown;
    const given = [...unordered].sort((a, b) => naturalOrder.compare(a.path, b.path));
    clearNotes();
    unread.forEach((line) => note(line));
    const pairs = new Map();
    const newPictures = [];
    const others = [];
    for (const { path, file } of given) {
      const part = splitName(path);
      const key = (part.folder + '/' + part.stem).toUpperCase();
      if (nameFileOf[part.extension]) {
        const pair = pairs.get(key + '.' + part.extension) || {};
        pair.data = { path, part, file };
        pairs.set(key + '.' + part.extension, pair);
      } else if (dataFileOf[part.extension]) {
        const pairKey = key + '.' + dataFileOf[part.extension];
        const pair = pairs.get(pairKey) || {};
        pair.names = { path, part, file };
        pairs.set(pairKey, pair);
      } else if (part.extension === 'PIC') {
        newPictures.push({ path, part, file });
      } else if (!part.name.startsWith('.')) {
        others.push({ path, part, file });
      }
    }
    const { found, refused } = await searchContainers(others);

    // Every file is read at once, and only those that will be used.
    const read = async (one) => ({ name: one.part.name, bytes: new Uint8Array(await one.file.arrayBuffer()) });
    const complete = [];
    for (const [key, pair] of pairs) {
      if (!pair.data) {
        const wanted = dataFileOf[pair.names.part.extension];
        note(`${pair.names.path} is a name file without its data file (${pair.names.part.stem}.${wanted}): ` +
             'give both files of the library.');
      } else if (!pair.names) {
        const wanted = nameFileOf[pair.data.part.extension];
        note(`${pair.data.path} is a data file without its name file (${pair.data.part.stem}.${wanted}): ` +
             'give both files of the library.');
      } else {
        complete.push([key, pair]);
      }
    }
    const [libraryFiles, pictureFiles] = await Promise.all([
      Promise.all(complete.map(([, pair]) => Promise.all([read(pair.data), read(pair.names)]))),
      Promise.all(newPictures.map(read)),
    ]);
    const opened = [...complete.map(([key, pair], i) => (
      { key, title: pair.data.path, data: libraryFiles[i][0], names: libraryFiles[i][1] })), ...found].map((library) => {
      const old = libraries.findIndex((known) => known.key === library.key);
      if (old >= 0) {
        libraries[old] = library;
      } else {
        libraries.push(library);
      }
      return library;
    });
    newPictures.forEach((one, i) => {
      const picture = { key: one.path.toUpperCase(), name: one.part.name, title: one.path, bytes: pictureFiles[i].bytes };
      const old = pictures.findIndex((known) => known.key === picture.key);
      if (old >= 0) {
        pictures[old] = picture;
      } else {
        pictures.push(picture);
      }
    });
    const kinds = `a library is a data file (${kindsListed.data}) with its name file (${kindsListed.names}), ` +
                  'or an archive or a disk image that holds libraries; a picture is a .PIC file.';
    if (refused.length === 1) {
      note(`${refused[0]} is no library file: ${kinds}`);
    } else if (refused.length > 1) {
      const named = refused.slice(0, 5).join(', ') + (refused.length > 5 ? ` and ${refused.length - 5} more` : '');
      note(`${refused.length} files are no library files (${named}): ${kinds}`);
    }
    libraries.sort(byTitle);
    pictures.sort(byTitle);
    listFiles();
    if (opened.length > 0) {
      chooseLibrary(opened.slice().sort(byTitle)[0]);
    } else if (newPictures.length > 0) {
      const picture = pictures.find((known) => known.key === newPictures[0].path.toUpperCase());
      showPicture(picture);
    } else if (given.length === 0 && unread.length === 0) {
      note('No file was given.');
    }
  }

  // ---- Archives and disk images --------------------------------------------------------------

  // Bytes enough to tell an archive, and a disk image's first sector (whose mark, 0x55 0xAA at 510,
  // has the whole image read and told).
  const containerHead = 64 * 1024;

  // A found library's files under the names the programs take: the stem of its data file with its
  // kind's two extensions, so that a library found by its content (CLIPS.BIN with CLIPS.TXT) opens
  // as CLIPS.DAT and CLIPS.NAM; "LIBRARY" where the stem cannot name a file.
  function runNames(one) {
    const stem = splitName(one.data.name).stem;
    const usable = one.safe && /^[^\x00-\x20/\\:*?"<>|\x7F]+$/.test(stem) ? stem : 'LIBRARY';
    return { data: `${usable}.${one.kind}`, names: `${usable}.${one.namesExtension}` };
  }

  // Of the files that are neither a library's nor a picture, the archives and disk images (as the
  // gallery's module tells them, by their bytes) are searched for the libraries inside, at any depth,
  // each listed with its place (DISK1.IMG/ART/GRLIB1.DAT), its kind, its clips and how sure the
  // search is; what the search met is told. The libraries found, and the paths of the other files.
  async function searchContainers(others) {
    const found = [];
    const refused = [];
    const gallery = others.length > 0 ? await galleryLoad : null;
    for (const one of others) {
      if (!gallery || typeof gallery.searchContainer !== 'function') {
        refused.push(one.path);
        continue;
      }
      const head = new Uint8Array(await one.file.slice(0, containerHead).arrayBuffer());
      const bootSector = head.length >= 512 && head[510] === 0x55 && head[511] === 0xAA;
      if (!bootSector && !(await gallery.looksLikeContainer(head))) {
        refused.push(one.path);
        continue;
      }
      const search = await gallery.searchContainer(new Uint8Array(await one.file.arrayBuffer()));
      if (!search.isContainer) {
        refused.push(one.path);
        continue;
      }
      for (const problem of search.problems) {
        note(`${[one.path, problem.place].filter((part) => part).join('/')}: ${problem.what}`);
      }
      if (search.libraries.length === 0) {
        note(`${one.path} (${search.format}) holds no clip library.`);
      }
      for (const library of search.libraries) {
        const place = [one.path, ...library.folders].join('/');
        const names = runNames(library);
        found.push({
          key: `${place}/${library.data.name}`.toUpperCase(),
          title: `${place}/${library.data.name}`,
          data: { name: names.data, bytes: library.data.bytes },
          names: { name: names.names, bytes: library.names.bytes },
          found: { names: library.names.name, kind: library.kind, clips: library.clips, confidence: library.confidence,
                   damage: library.damage },
        });
      }
    }
    return { found, refused };
  }

  // What the search tells of a library found inside a container: "DAT, 15 clips, certain".
  function foundAbout(found) {
    const clips = `${found.clips} ${found.clips === 1 ? 'clip' : 'clips'}`;
    return `${found.kind}, ${clips}, ${found.confidence}${found.damage ? ` (${found.damage})` : ''}`;
  }

  function listFiles() {
    $('opened').hidden = libraries.length === 0 && pictures.length === 0;
    $('samples').hidden = !$('opened').hidden || $('sample-list').childElementCount === 0;
    const items = libraries.map((library) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = library.title;
      button.title = `Open ${library.data.name} and ${library.names.name} in ARTSPLIT`;
      button.addEventListener('click', () => chooseLibrary(library));
      if (library === chosen) {
        item.className = 'chosen';
      }
      if (library.found) {
        const about = document.createElement('span');
        about.className = 'found';
        about.textContent = foundAbout(library.found);
        item.append(button, ` with ${library.found.names}: `, about);
      } else {
        item.append(button, ` with ${library.names.name}`);
      }
      return item;
    });
    $('libraries').replaceChildren(...items);
    $('pictures-heading').hidden = pictures.length === 0;
    $('pictures').replaceChildren(...pictures.map((picture) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = picture.title;
      button.title = `Show ${picture.name} in PICSHOW`;
      button.addEventListener('click', () => showPicture(picture));
      item.append(button);
      return item;
    }));
  }

  // ---- The sample libraries -------------------------------------------------------------------

  // The sample libraries served with the page (samples.js, a classic script as a page opened from
  // a file folder may load: pageSamples, each file's name and its bytes in base64), offered while
  // no file is open, each as if its two files were given. A copy of the page without them offers
  // none.
  function offerSamples(files) {
    const items = [];
    for (const data of files.filter((file) => nameFileOf[splitName(file.name).extension])) {
      const part = splitName(data.name);
      const names = files.find((file) => file.name === `${part.stem}.${nameFileOf[part.extension]}`);
      if (!names) {
        continue;
      }
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = data.name;
      button.title = `Open the sample library ${data.name} and ${names.name} in ARTSPLIT`;
      button.addEventListener('click', () => {
        const given = [data, names].map((one) => ({ path: one.name, file: new File([bytesOfBase64(one.bytes)], one.name) }));
        takeFiles(given).catch(tellUnreadable);
      });
      item.append(button);
      items.push(item);
    }
    $('sample-list').replaceChildren(...items);
    listFiles();
  }

  const samplesScript = document.createElement('script');
  samplesScript.src = 'samples.js';
  samplesScript.addEventListener('load', () => offerSamples(Array.isArray(window.pageSamples) ? window.pageSamples : []));
  document.body.append(samplesScript);

  // ---- The gallery (scripts of its own; the page works without them) -------------------------

  // Its scripts, loaded at once and run in this order (the clip library's WebAssembly in base64,
  // its module, the gallery), so that the page has them when it goes offline: classic scripts, as
  // a page opened from a file folder may load; the gallery (ArtGallery), or null where one is
  // missing.
  const galleryLoad = new Promise((resolve) => {
    const leaves = ['artexport-web-wasm.js', 'artexport-web.js', 'gallery.js'];
    for (const leaf of leaves) {
      const script = document.createElement('script');
      script.src = `gallery/${leaf}`;
      script.async = false;
      script.addEventListener('error', () => resolve(null));
      if (leaf === leaves.at(-1)) {
        script.addEventListener('load', () => resolve(window.ArtGallery || null));
      }
      document.body.append(script);
    }
  });

  // The clip library's module is started as the page opens, as the programs' is, so that the
  // first library's gallery is drawn at once; libarchive's module after it (its scripts beside the
  // gallery's), so that an archive dropped later, offline too, is read at once.
  galleryLoad.then((gallery) => gallery && gallery.loadExporter().then(() => gallery.loadArchiveReader())).catch(() => {});

  async function showGallery(library) {
    const section = $('gallery');
    section.replaceChildren();
    const module = await galleryLoad;
    if (chosen !== library) {
      return;
    }
    if (!module || typeof module.mountGallery !== 'function') {
      const line = document.createElement('p');
      line.className = 'quiet';
      line.textContent = 'The gallery is not part of this copy of the page.';
      section.append(line);
      return;
    }
    try {
      // Copies of the bytes: the gallery may keep or hand them on as it likes.
      const copy = (file) => ({ name: file.name, bytes: file.bytes.slice() });
      await module.mountGallery(section, { data: copy(library.data), names: copy(library.names) }, {
        onClipClicked: (number) => showClip(library, number),
      });
    } catch (failure) {
      if (chosen !== library) {
        return;  // another library's gallery has taken its place
      }
      const line = document.createElement('p');
      line.className = 'problem';
      line.textContent = `The gallery could not be drawn: ${failure && failure.message ? failure.message : failure}`;
      section.append(line);
    }
  }

  // The keys go to the screen once a program is on it (not to the button that started it).
  function focusScreen() {
    $('screen').focus({ preventScroll: true });
  }

  function chooseLibrary(library) {
    chosen = library;
    listFiles();
    const run = runArtsplit(library, []);
    focusScreen();
    // The clip comes first: the gallery is drawn once the program's first screen is up.
    $('gallery').replaceChildren();
    run.shown.then(() => showGallery(library));
  }

  // Shows clip number (1 for the first): ARTSPLIT anew on the library, with a key for every
  // clip before it, as a user would press them.
  function showClip(library, number) {
    const before = Math.max(0, Math.floor(number) - 1);
    runArtsplit(library, new Array(before).fill(32));
    focusScreen();
  }

  function runArtsplit(library, keys) {
    const run = startRun('artsplit', [library.data.name], [library.data, library.names], keys);
    run.library = library;
    return run;
  }

  // The clip ARTSPLIT shows (its number, as the program tells it): the gallery of its library
  // offers its files.
  function showingClip(run, number) {
    galleryLoad.then((gallery) => {
      if (gallery && typeof gallery.chooseClip === 'function' && run === current && run.library === chosen) {
        gallery.chooseClip($('gallery'), number);
      }
    });
  }

  function showPicture(picture) {
    startRun('picshow', [picture.name], [picture], []);
    focusScreen();
  }

  // ---- The screen ----------------------------------------------------------------------------

  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(320, 200);

  // The largest whole scale of a 4:3 monitor (320 x 240 at scale 1) that fits, in the device's
  // own pixels, so that every screen pixel is as sharp as the display allows; centred.
  function fitScreen() {
    const monitor = $('monitor');
    const ratio = window.devicePixelRatio || 1;
    const width = monitor.clientWidth * ratio;
    const height = Math.max(240, window.innerHeight * 0.75) * ratio;
    let scale = Math.floor(Math.min(width / 320, height / 240));
    let shownWidth;
    let shownHeight;
    if (scale >= 1) {
      shownWidth = 320 * scale;
      shownHeight = 240 * scale;
    } else {
      shownWidth = Math.min(width, height * 4 / 3);
      shownHeight = shownWidth * 3 / 4;
    }
    canvas.style.width = `${shownWidth / ratio}px`;
    canvas.style.height = `${shownHeight / ratio}px`;
  }
  window.addEventListener('resize', fitScreen);
  fitScreen();

  function blankScreen() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, 320, 200);
  }
  blankScreen();

  // The key buttons work while a program runs, and not once it has ended.
  function setRunState(run, what) {
    if (run === current) {
      document.body.dataset.run = what;
      for (const button of $('keys').querySelectorAll('button')) {
        button.disabled = what === 'ended';
      }
    }
  }

  // ---- Sound and status ------------------------------------------------------------------------

  // The bell: 800 Hz for a tenth of a second, and the sign beside the status line. The sound is
  // made ready only at the first bell (a user's key or touch has come by then, which lets a page
  // play sound), so that nothing slows the page's start.
  let audio = null;
  function beep() {
    if (!audio) {
      try {
        audio = new AudioContext();
      } catch (failure) {
        audio = false;
      }
    }
    if (!audio) {
      return;
    }
    const play = () => {
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.frequency.value = 800;
      level.gain.value = 0.15;
      tone.connect(level).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    };
    if (audio.state === 'suspended') {
      audio.resume().then(play, () => {});
    } else {
      play();
    }
  }

  function ringBell() {
    beep();
    const bell = $('bell');
    bell.classList.remove('ringing');
    void bell.offsetWidth;
    bell.classList.add('ringing');
    document.body.dataset.bells = String(Number(document.body.dataset.bells || 0) + 1);
  }

  function setStatus(text, kind) {
    $('status-text').textContent = text;
    $('status').className = kind || '';
  }

  // What a program writes, as its text screen would show it: controls (the bell's byte) left out.
  function writeOutput(text) {
    const output = $('output');
    output.textContent += text.replace(/[\x00-\x08\x0B-\x1F\x7F]/g, '') + '\n';
    output.scrollTop = output.scrollHeight;
  }

  // ---- Saves -----------------------------------------------------------------------------------

  // The files of the run's folder, each with what tells a new or rewritten file.
  function folderState(FS) {
    const files = new Map();
    for (const name of FS.readdir('.')) {
      if (name === '.' || name === '..') {
        continue;
      }
      const info = FS.lstat(name);
      if (FS.isFile(info.mode)) {
        files.set(name, `${info.ino}/${info.mtime.getTime()}/${info.size}`);
      }
    }
    return files;
  }

  // Every file the program has made or written since it was last looked at goes to the user.
  function offerSaves(run) {
    if (!run.module) {
      return;
    }
    const FS = run.module.FS;
    try {
      const now = folderState(FS);
      for (const [name, stamp] of now) {
        if (run.files.get(name) !== stamp) {
          download(name, FS.readFile(name));
        }
      }
      run.files = now;
    } catch (failure) {
      setStatus(`A saved file could not be handed over: ${failure && failure.code ? failure.code : failure}`, 'problem');
    }
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = `${name} (${bytes.length} bytes)`;
    const item = document.createElement('li');
    item.append(link);
    $('saved').prepend(item);
    $('saved-box').hidden = false;
    link.click();
    document.body.dataset.saves = String(Number(document.body.dataset.saves || 0) + 1);
  }

  // ---- Runs ------------------------------------------------------------------------------------

  // A program's end (exit) comes out of the module as an ExitStatus thrown through the promise of
  // its last key wait: it is the run's end, told by onExit, and no failure.
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') {
      event.preventDefault();
    }
  });

  // The programs' WebAssembly (programs-wasm.js), compiled once; every run instantiates it anew.
  const compiledPrograms = WebAssembly.compile(bytesOfBase64(window.programsWasm || ''));

  // One run of ARTSPLIT as the page loads, on a library of one blank clip and without a screen
  // (headless, which ends at the first key wait): the browser then has the programs' code ready
  // for the first library the user gives.
  // The same module tells the kinds of library first.
  const warmModule = compiledPrograms.then((compiled) => createPrograms({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance), () => {});
      return {};
    },
    thisProgram: 'artsplit',
    print: () => {},
    printErr: () => {},
  }));
  const kindsKnown = warmModule.then((module) => {
    const kinds = JSON.parse(module.UTF8ToString(module._programs_library_kinds()));
    for (const kind of kinds) {
      nameFileOf[kind.data] = kind.names;
      dataFileOf[kind.names] = kind.data;
    }
    const listed = kinds.slice().sort((a, b) => a.listed - b.listed);
    const list = (key) => listed.map((kind) => `.${kind[key]}`).join(', ').replace(/, ([^,]*)$/, ' or $1');
    kindsListed = { data: list('data'), names: list('names') };
  }).catch(() => {});
  warmModule.then(async (module) => {
    await kindsKnown;
    module.FS.writeFile('WARM.DAT', new Uint8Array(572));
    module.FS.writeFile(`WARM.${nameFileOf.DAT}`, new TextEncoder().encode('WARM'.padEnd(16)));
    module.callMain(['WARM.DAT']);
  }).catch(() => {});

  // Starts a program anew on the given files, in a module of its own; the run before it is left
  // where it waits and forgotten. keys are pressed for it before any the user presses. The run's
  // shown is settled once it has put up its first screen, said something, ended or given way.
  function startRun(program, args, files, keys) {
    if (current) {
      current.markShown();
    }
    const run = { program, keys: keys.slice(), waiter: null, module: null, files: new Map() };
    run.shown = new Promise((resolve) => {
      run.markShown = resolve;
    });
    current = run;
    waits = 0;
    document.body.dataset.waits = '0';
    document.body.dataset.exit = '';
    setRunState(run, 'starting');
    $('output').textContent = '';
    setStatus(program === 'artsplit' ? `ARTSPLIT on ${args[0]}` : `PICSHOW on ${args[0]}`);
    blankScreen();

    const screen = {
      setMode(mode) {
        if (run === current && mode !== 5) {
          blankScreen();
        }
      },
      present(rgba) {
        if (run !== current) {
          return;
        }
        image.data.set(rgba);
        context.putImageData(image, 0, 0);
        run.markShown();
        if (waits === 0) {
          performance.mark('first-screen');
        }
        waits += 1;
        document.body.dataset.waits = String(waits);
        offerSaves(run);
        setRunState(run, 'waiting');
      },
      takeKey() {
        return run.keys.length > 0 ? run.keys.shift() : -1;
      },
      // A key: taken when timeout is negative (then waited for as long as it takes), else only
      // looked at, and -1 when none came within timeout milliseconds.
      nextKey(timeout) {
        return new Promise((resolve) => {
          if (run.keys.length > 0) {
            resolve(timeout < 0 ? run.keys.shift() : run.keys[0]);
            return;
          }
          const waiter = { resolve, take: timeout < 0 };
          run.waiter = waiter;
          if (timeout >= 0) {
            setTimeout(() => {
              if (run.waiter === waiter) {
                run.waiter = null;
                resolve(-1);
              }
            }, timeout);
          }
        });
      },
      showMessage(line) {
        if (run === current) {
          setStatus(line, 'problem');
        }
      },
      showingClip(number) {
        showingClip(run, number);
      },
      ringBell() {
        if (run === current) {
          ringBell();
        }
      },
    };

    const printErr = (line) => {
      run.markShown();
      if (run === current) {
        writeOutput(line);
        setStatus(line, 'problem');
      }
    };
    createPrograms({
      instantiateWasm(imports, receive) {
        compiledPrograms.then((compiled) => WebAssembly.instantiate(compiled, imports))
          .then((instance) => receive(instance), (failure) => printErr(`The programs could not start: ${failure}`));
        return {};
      },
      thisProgram: program,
      pcScreen: screen,
      print: (line) => {
        if (run === current) {
          writeOutput(line);
        }
      },
      printErr,
      onExit: (code) => {
        run.markShown();
        if (run !== current) {
          return;
        }
        offerSaves(run);
        document.body.dataset.exit = String(code);
        setRunState(run, 'ended');
        if ($('status').className !== 'problem') {
          setStatus(`${program === 'artsplit' ? 'ARTSPLIT' : 'PICSHOW'} has ended; choose a library or a picture to run it again.`);
        }
      },
    }).then((module) => {
      if (run !== current) {
        return;
      }
      run.module = module;
      const FS = module.FS;
      FS.mkdirTree(folderOfRun);
      FS.chdir(folderOfRun);
      for (const file of files) {
        FS.writeFile(file.name, file.bytes);
      }
      run.files = folderState(FS);
      setRunState(run, 'running');
      try {
        module.callMain(args);
      } catch (failure) {
        if (!(failure && failure.name === 'ExitStatus')) {
          printErr(`${program}: ${failure && failure.message ? failure.message : failure}`);
        }
      }
    }, (failure) => {
      printErr(`The programs could not start: ${failure && failure.message ? failure.message : failure}`);
    });
    return run;
  }

  // A key for the program on the screen.
  function press(code) {
    const run = current;
    if (!run || document.body.dataset.run === 'ended') {
      return;
    }
    const waiter = run.waiter;
    run.waiter = null;
    if (waiter && waiter.take) {
      setRunState(run, 'running');
      waiter.resolve(code);
      return;
    }
    run.keys.push(code);
    if (waiter) {
      waiter.resolve(code);
    }
  }

  // ---- Keys ------------------------------------------------------------------------------------

  const extended = (scan) => scan << 8;
  const namedKeys = {
    Enter: 13, Escape: 27, Backspace: 8,
    ArrowUp: extended(0x48), ArrowDown: extended(0x50), ArrowLeft: extended(0x4B), ArrowRight: extended(0x4D),
    Home: extended(0x47), End: extended(0x4F), PageUp: extended(0x49), PageDown: extended(0x51),
    Insert: extended(0x52), Delete: extended(0x53),
  };

  // The PC's key for a key of this keyboard, as the window display maps them; null for none.
  function pcKey(event) {
    if (event.key in namedKeys) {
      return namedKeys[event.key];
    }
    const function_key = /^F([1-9]|10)$/.exec(event.key);
    if (function_key) {
      return extended(0x3B + Number(function_key[1]) - 1);
    }
    if (event.metaKey) {
      return null;
    }
    if (event.ctrlKey && !event.altKey) {
      return /^[a-z]$/i.test(event.key) ? event.key.toUpperCase().charCodeAt(0) - 64 : null;
    }
    if (event.key.length === 1 && !event.altKey) {
      const code = event.key.charCodeAt(0);
      return code >= 0x20 && code < 0x7F ? code : null;
    }
    return null;
  }

  // The program has the keys while the screen has the focus, or nothing in particular has it;
  // elsewhere (a button, the gallery, a file picker) they do what the browser does with them, so
  // that Enter presses the button the focus has come to. Tab is the browser's everywhere: it leads
  // out of the screen to the page's other controls.
  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (event.key === 'Tab' ||
        (target !== canvas && target !== document.body && target !== document.documentElement)) {
      return;
    }
    if (!current || document.body.dataset.run === 'ended') {
      return;
    }
    const code = pcKey(event);
    if (code === null) {
      return;
    }
    event.preventDefault();
    press(code);
  });

  // A key button clicked or tapped hands the keyboard back to the screen; one pressed from the
  // keyboard (no pointer: detail 0) keeps the focus, for the next press.
  for (const button of $('keys').querySelectorAll('button')) {
    button.addEventListener('click', (event) => {
        press(Number(button.dataset.key));
        if (event.detail > 0) {
          focusScreen();
        }
    });
  }

  // ---- Files in ------------------------------------------------------------------------------

  for (const id of ['files', 'folder']) {
    $(id).addEventListener('change', (event) => {
      performance.mark('files-given');
      takeFiles(filesOfInput(event.target)).catch(tellUnreadable).finally(() => {
        event.target.value = '';
      });
    });
  }

  function tellUnreadable(failure) {
    clearNotes();
    note(`The files given could not be read: ${reason(failure)}`);
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    $('drop').classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.target === document.documentElement || event.target === $('drop')) {
      $('drop').classList.remove('over');
    }
  });
  document.addEventListener('drop', (event) => {
    performance.mark('files-given');
    event.preventDefault();
    $('drop').classList.remove('over');
    filesOfDrop(itemsOfDrop(event.dataTransfer)).then(({ files, unread }) => takeFiles(files, unread)).catch(tellUnreadable);
  });
})();
