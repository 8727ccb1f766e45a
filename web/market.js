// The page around the system (system.js, system.wasm, system.data): the
// canvas it draws on, the keys typed at the page, the speaker, the printer's
// pages, the controls, and the run directory in the page's file system.
//
// Address parameters:
//   mode=keyboard    use it yourself: every key from the page, the data kept
//                    in the browser (IndexedDB) across reloads; otherwise the
//                    demonstration plays on a fresh copy of the installed data
//   speed=1|10|0     real pace (the default), ten times as fast, or as fast
//                    as it goes (waits take no time)
//   today=YYYY-MM-DD the run's clock starts at 09:00 of that day
//   frames=N,M,...   keeps the screens of these frames (numbered as the
//                    native program's --frames numbers them) in
//                    market.frames[N], PNG data URLs
//   reset=1          (with mode=keyboard) the kept data goes back to the
//                    installed data first
// When the run ends, document.title becomes "ended N" (N: the exit status)
// and <img id="final-screen"> shows the last screen, its src a PNG data URL.
'use strict';

const market = (() => {
    const WIDTH = 640, HEIGHT = 480, PIXELS = WIDTH * HEIGHT;
    const SYSTEM_TITLE = '瀚舟商务管理系统【市场信息管理子系统】';
    const SCRIPT_DRIVES = '自动演示（按键脚本）', KEYBOARD_DRIVES = '键盘操作', PAUSED = '已暂停';
    const LIVE_DIR = '/live', DEMO_DIR = '/run', PRISTINE_DIR = '/pristine';

    const params = new URLSearchParams(location.search);
    const keyboardMode = params.get('mode') === 'keyboard';
    const speeds = { '1': 1, '10': 10, '0': 0 };
    let speedName = params.get('speed') in speeds ? params.get('speed') : '1';
    const today = /^\d{4}-\d{2}-\d{2}$/.test(params.get('today') || '') ? params.get('today') : null;
    const wantFrames = new Set((params.get('frames') || '').split(',').filter((s) => /^\d+$/.test(s)).map(Number));
    const resetAsked = keyboardMode && params.get('reset') === '1';

    const $ = (id) => document.getElementById(id);
    const canvas = $('screen'), context = canvas.getContext('2d', { alpha: false });
    const image = context.createImageData(WIDTH, HEIGHT);
    const image32 = new Uint32Array(image.data.buffer);
    let palette = null;  // 16 ABGR words for ImageData

    const state = {
        frames: {},            // frame number -> PNG data URL (wanted frames only)
        frameCount: 0,         // frames so far
        tones: 0,              // tones the speaker sounded
        firstScreenMs: null,   // performance.now() when the first screen was drawn (from the page's start)
        endedMs: null,
        status: null,          // exit status once ended
        startedMs: null,       // performance.now() when the program started
        printed: new Uint8Array(0),
        driverKeyboard: keyboardMode,
        paused: false,
        persisting: null,
    };

    function setStatus(text) { $('status').textContent = text; }

    function updateTitle() {
        if (state.status !== null) return;  // "ended N" stays
        let title = SYSTEM_TITLE + ' · ' + (state.driverKeyboard ? KEYBOARD_DRIVES : SCRIPT_DRIVES);
        if (state.paused) title += ' · ' + PAUSED;
        document.title = title;
    }

    function loadPalette() {
        const words = new Uint32Array(Module.HEAPU8.buffer, Module._web_palette(), 16);
        palette = new Uint32Array(16);
        for (let i = 0; i < 16; ++i) {
            const rgb = words[i];
            palette[i] = 0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff);
        }
    }

    function pixelsAt(pointer) { return Module.HEAPU8.subarray(pointer, pointer + PIXELS); }

    function paint(pixels, target32) {
        for (let i = 0; i < PIXELS; ++i) target32[i] = palette[pixels[i] & 0x0f];
    }

    // A screen (palette indexes) as a PNG data URL.
    function pngOf(pixels) {
        const c = document.createElement('canvas');
        c.width = WIDTH;
        c.height = HEIGHT;
        const cx = c.getContext('2d', { alpha: false });
        const data = cx.createImageData(WIDTH, HEIGHT);
        paint(pixels, new Uint32Array(data.data.buffer));
        cx.putImageData(data, 0, 0);
        return c.toDataURL('image/png');
    }

    // The largest whole factor of 640 x 480 that fits the room beside the
    // page's other parts (at least 1).
    function fitCanvas() {
        const room = Math.max(WIDTH, document.documentElement.clientWidth - 32);
        const roomHeight = Math.max(HEIGHT, window.innerHeight - 140);
        const scale = Math.max(1, Math.floor(Math.min(room / WIDTH, roomHeight / HEIGHT)));
        canvas.style.width = WIDTH * scale + 'px';
        canvas.style.height = HEIGHT * scale + 'px';
    }

    // The speaker: a square wave while a tone sounds. Browsers let a page
    // sound only after it was touched, so the audio starts at the first key
    // or click.
    let audio = null, oscillator = null, toneHz = 0;
    function touchAudio() {
        if (audio !== null || typeof AudioContext === 'undefined') return;
        audio = new AudioContext();
        if (toneHz > 0) tone(toneHz);
    }
    function tone(hertz) {
        if (hertz > 0 && toneHz === 0) state.tones += 1;
        toneHz = hertz;
        if (audio === null) return;
        if (hertz > 0) {
            if (oscillator === null) {
                oscillator = audio.createOscillator();
                oscillator.type = 'square';
                const gain = audio.createGain();
                gain.gain.value = 0.05;
                oscillator.connect(gain).connect(audio.destination);
                oscillator.start();
            }
            oscillator.frequency.value = hertz;
        } else if (oscillator !== null) {
            oscillator.stop();
            oscillator = null;
        }
    }

    // The printer's pages, brought up to date while the run goes on.
    let pagesDue = null;
    function print(bytes) {
        const all = new Uint8Array(state.printed.length + bytes.length);
        all.set(state.printed);
        all.set(bytes, state.printed.length);
        state.printed = all;
        if (pagesDue === null) pagesDue = setTimeout(renderPages, 200);
    }
    function renderPages() {
        pagesDue = null;
        const pages = Printout.parse(state.printed);
        const holder = $('pages');
        holder.replaceChildren(...pages.map(Printout.render));
        $('printer-empty').hidden = pages.length > 0;
    }

    // Keys typed at the page, to the machine (which drops them unless
    // something reads the live keyboard).
    function sendKey(word) {
        if (state.status === null && Module._web_key) Module._web_key(word);
    }
    function sendText(text) { for (const word of PageKeys.textKeys(text)) sendKey(word); }

    function listenToKeys() {
        const keys = $('keys'), frame = $('screen-frame');
        const focus = () => keys.focus({ preventScroll: true });
        frame.addEventListener('mousedown', (e) => { e.preventDefault(); touchAudio(); focus(); });
        keys.addEventListener('focus', () => frame.classList.add('focused'));
        keys.addEventListener('blur', () => frame.classList.remove('focused'));
        keys.addEventListener('keydown', (e) => {
            touchAudio();
            if (e.isComposing || e.keyCode === 229) return;  // the input method has it
            const pasting = (e.ctrlKey && e.code === 'KeyV') || (e.shiftKey && e.code === 'Insert');
            if (pasting || PageKeys.typesForeignText(e)) return;  // comes as text
            const word = PageKeys.biosKey(e);
            if (word === 0) return;
            e.preventDefault();
            sendKey(word);
        });
        keys.addEventListener('compositionend', (e) => {
            keys.value = '';
            if (e.data) sendText(e.data);
        });
        keys.addEventListener('input', (e) => {
            if (e.isComposing) return;
            const text = keys.value;
            keys.value = '';
            if (text) sendText(text);
        });
        keys.addEventListener('paste', (e) => {
            e.preventDefault();
            sendText(e.clipboardData ? e.clipboardData.getData('text') : '');
        });
        focus();
    }

    function setSpeed(name) {
        speedName = name;
        for (const radio of document.querySelectorAll('input[name=speed]')) radio.checked = radio.value === name;
        if (Module._web_set_speed && state.startedMs !== null) Module._web_set_speed(speeds[name]);
        const next = new URLSearchParams(location.search);
        next.set('speed', name);
        history.replaceState(null, '', '?' + next.toString());
    }

    function listenToControls() {
        $('pause').addEventListener('click', () => Module._web_set_paused(state.paused ? 0 : 1));
        $('step').addEventListener('click', () => Module._web_step());
        for (const radio of document.querySelectorAll('input[name=speed]')) {
            radio.checked = radio.value === speedName;
            radio.addEventListener('change', () => setSpeed(radio.value));
        }
        $('restart').addEventListener('click', async () => {
            await persist();
            const next = new URLSearchParams(location.search);
            next.delete('reset');
            location.search = next.toString();
        });
        $('screenshot').addEventListener('click', screenshot);
        $('print').addEventListener('click', () => window.print());
        $('reset').addEventListener('click', () => {
            if (!window.confirm('Reset data: every record entered in this browser is lost, and the ' +
                                'installed data comes back. Go on?')) return;
            // What this page holds is not to be written back over the reset.
            state.resetting = true;
            const next = new URLSearchParams(location.search);
            next.set('reset', '1');
            location.search = next.toString();
        });
        $('mode-keyboard').hidden = keyboardMode;
        $('mode-demo').hidden = !keyboardMode;
        $('reset').hidden = !keyboardMode;
        $('hint').textContent = keyboardMode
            ? 'Every key is yours: click the screen and type; Chinese through your input method. ' +
              'The data stays in this browser.'
            : 'The keystroke script drives; the help window (F1), the calculator and the calendar ' +
              'take your keys (click the screen first). Keys typed meanwhile are dropped.';
        window.addEventListener('resize', fitCanvas);
        fitCanvas();
    }

    let shots = 0;
    function screenshot() {
        const url = pngOf(pixelsAt(Module._web_screen()));
        const a = document.createElement('a');
        a.href = url;
        a.download = `market-shot-${String(++shots).padStart(3, '0')}.png`;
        document.body.appendChild(a);
        a.click();
        a.remove();
    }

    // The file system: the installed data lies in /pristine (system.data);
    // the demonstration runs on a fresh copy in memory, the live keyboard on
    // the copy kept in IndexedDB.
    function isDir(path) { return FS.isDir(FS.stat(path).mode); }
    function exists(path) { try { FS.stat(path); return true; } catch (e) { return false; } }
    function clearTree(dir) {
        for (const name of FS.readdir(dir)) {
            if (name === '.' || name === '..') continue;
            const path = dir + '/' + name;
            if (isDir(path)) { clearTree(path); FS.rmdir(path); } else FS.unlink(path);
        }
    }
    function copyTree(from, to) {
        if (!exists(to)) FS.mkdir(to);
        for (const name of FS.readdir(from)) {
            if (name === '.' || name === '..') continue;
            const source = from + '/' + name, target = to + '/' + name;
            if (isDir(source)) copyTree(source, target);
            else FS.writeFile(target, FS.readFile(source));
        }
    }
    function sync(populate) {
        return new Promise((resolve, reject) => FS.syncfs(populate, (error) => (error ? reject(error) : resolve())));
    }
    // Writes the live data into IndexedDB; resolves once it is there.
    function persist() {
        if (!keyboardMode || !state.liveMounted || state.resetting) return Promise.resolve();
        if (state.persisting) return state.persisting.then(() => persist());
        state.persisting = sync(false).finally(() => { state.persisting = null; });
        return state.persisting;
    }

    async function prepareRunDirectory() {
        if (!keyboardMode) {
            copyTree(PRISTINE_DIR, DEMO_DIR);
            return DEMO_DIR;
        }
        FS.mkdir(LIVE_DIR);
        FS.mount(FS.filesystems.IDBFS, {}, LIVE_DIR);
        state.liveMounted = true;
        await sync(true);
        if (resetAsked || !exists(LIVE_DIR + '/CONFIG.DB')) {
            clearTree(LIVE_DIR);
            copyTree(PRISTINE_DIR, LIVE_DIR);
            await sync(false);
        }
        if (resetAsked) {
            params.delete('reset');
            history.replaceState(null, '', '?' + params.toString());
        }
        setInterval(persist, 1000);
        document.addEventListener('visibilitychange', () => { if (document.hidden) persist(); });
        window.addEventListener('pagehide', () => { persist(); });
        return LIVE_DIR;
    }

    async function start() {
        // Offline once loaded (sw.js); the page works without it too.
        if ('serviceWorker' in navigator && window.isSecureContext)
            navigator.serviceWorker.register('sw.js').catch(() => {});
        loadPalette();
        listenToControls();
        listenToKeys();
        updateTitle();
        let dir;
        try {
            dir = await prepareRunDirectory();
        } catch (e) {
            setStatus('cannot lay the run directory: ' + e);
            return;
        }
        FS.chdir(dir);
        const args = ['--speed=' + speeds[speedName]];
        if (today) args.push('--today=' + today);
        if (keyboardMode) args.push('--keyboard');
        setStatus((keyboardMode ? 'use it yourself' : 'the demonstration') + ' · running');
        state.startedMs = performance.now();
        try {
            Module.callMain(args);
        } catch (e) {
            if (!(e && e.name === 'ExitStatus')) throw e;
        }
    }

    // What the machine calls (WebMachine.cpp, WebFrontEnd.cpp).
    const machine = {
        draw(pointer) {
            paint(pixelsAt(pointer), image32);
            context.putImageData(image, 0, 0);
            // The first screen: the first that shows anything.
            if (state.firstScreenMs === null && pixelsAt(pointer).some((p) => p !== 0))
                state.firstScreenMs = performance.now();
        },
        driver(keyboard) {
            state.driverKeyboard = keyboard !== 0;
            updateTitle();
        },
        tone,
        print,
        paused(paused) {
            state.paused = paused !== 0;
            $('pause').textContent = state.paused ? 'Go on' : 'Pause';
            updateTitle();
        },
        wantsFrame(n) {
            state.frameCount = n;
            return wantFrames.has(n);
        },
        frame(n, pointer) { state.frames[n] = pngOf(pixelsAt(pointer)); },
        ended(status, pointer) {
            const url = pngOf(pixelsAt(pointer));
            machine.draw(pointer);
            state.status = status;
            state.endedMs = performance.now();
            if (pagesDue !== null) clearTimeout(pagesDue);
            renderPages();
            persist().finally(() => {
                const img = $('final-screen');
                img.src = url;
                $('last').hidden = false;
                setStatus(`ended with status ${status}`);
                document.title = `ended ${status}`;
            });
        },
    };

    // True while the system waits for a key from the page and none is waiting.
    const reading = () => state.status === null && Module._web_reading && Module._web_reading() === 1;
    const screen = () => pngOf(pixelsAt(Module._web_screen()));

    return { state, machine, start, persist, reading, screen };
})();

var Module = {
    market: market.machine,
    onRuntimeInitialized: () => { market.start(); },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: () => {},
};
