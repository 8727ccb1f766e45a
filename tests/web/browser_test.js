// The system on its web page in a real browser (headless Chromium, driven
// through the DevTools protocol by puppeteer-core), held against the native
// program's headless runs of the same keys on the same day:
//   node tests/web/browser_test.js WEB_OUT MARKET ACCESSORY_DIR RUN_DIR WORK_DIR
// WEB_OUT is scripts/web's output, MARKET the native program, ACCESSORY_DIR
// where calculat.com and calendar.com are, RUN_DIR the installed data.
// CHROMIUM names the browser (default /usr/bin/chromium), PUPPETEER the
// puppeteer-core module. One line a check; the exit status is 1 when any failed.
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require(process.env.PUPPETEER || 'puppeteer-core');
const serve = require('../../web/serve.js');
const PageKeys = require('../../web/keys.js');

const [webOut, market, accessories, runDir, work] = process.argv.slice(2).map((p) => path.resolve(p));
const TODAY = '1995-06-15';
const F2 = '0x00BC';  // the script's F2, as keys.tsv names it

// ---- the native program
function nativeRun(name, args, liveKeys = null, dir = null) {
    dir = dir || path.join(work, name);
    if (!fs.existsSync(dir)) fs.cpSync(runDir, dir, { recursive: true });
    const frames = path.join(work, name + '-frames');
    const all = ['--headless', '--speed=0', `--today=${TODAY}`, `--frames=${frames}`, ...args];
    if (liveKeys !== null) {
        const file = path.join(work, name + '.keys');
        const bytes = Buffer.alloc(liveKeys.length * 2);
        liveKeys.forEach((word, i) => { bytes[2 * i] = word & 0xff; bytes[2 * i + 1] = word >> 8; });
        fs.writeFileSync(file, bytes);
        all.push('--keyboard', `--live-keys=${file}`);
    }
    const run = childProcess.spawnSync(market, all, {
        cwd: dir, env: { ...process.env, PATH: `${accessories}:${process.env.PATH}` }, encoding: 'utf8',
    });
    const keys = fs.readFileSync(path.join(frames, 'keys.tsv'), 'utf8').trim().split('\n').slice(1)
        .map((line) => line.split('\t'));
    const png = (file) => 'data:image/png;base64,' + fs.readFileSync(path.join(frames, file)).toString('base64');
    return {
        status: run.status, dir, keys, png,
        frame: (n) => png(String(n).padStart(6, '0') + '.png'),
        final: () => png('final.png'),
    };
}

// ---- the page
// Pixels of two PNG data URLs that differ (decoded by the browser).
async function differingPixels(page, a, b) {
    return page.evaluate(async (a, b) => {
        const decode = async (url) => {
            const img = new Image();
            img.src = url;
            await img.decode();
            const c = document.createElement('canvas');
            c.width = img.naturalWidth;
            c.height = img.naturalHeight;
            const cx = c.getContext('2d');
            cx.drawImage(img, 0, 0);
            return { w: c.width, h: c.height, data: cx.getImageData(0, 0, c.width, c.height).data };
        };
        const [x, y] = [await decode(a), await decode(b)];
        if (x.w !== y.w || x.h !== y.h) return `sizes ${x.w}x${x.h} and ${y.w}x${y.h}`;
        let differing = 0;
        for (let i = 0; i < x.data.length; i += 4)
            if (x.data[i] !== y.data[i] || x.data[i + 1] !== y.data[i + 1] || x.data[i + 2] !== y.data[i + 2]) ++differing;
        return differing;
    }, a, b);
}

async function samePicture(page, a, b, what) {
    const differing = await differingPixels(page, a, b);
    if (differing !== 0 && process.env.BROWSER_TRACE) {
        const base = path.join(work, what.replace(/\W+/g, '-'));
        fs.writeFileSync(base + '-page.png', Buffer.from(a.split(',')[1], 'base64'));
        fs.writeFileSync(base + '-native.png', Buffer.from(b.split(',')[1], 'base64'));
    }
    assert.strictEqual(differing, 0, `${what}: ${differing} pixels differ`);
}

const waitFor = (page, fn, timeout = 60000, ...args) => page.waitForFunction(fn, { timeout, polling: 10 }, ...args);
const waitReading = (page) => waitFor(page, () => market.reading());
const waitEnded = (page, timeout = 120000) => waitFor(page, () => document.title.startsWith('ended '), timeout);

// Keys typed at the page, one step at a time; each step also gives the
// BIOS words the native program reads for it from --live-keys.
const text = (s) => ({ words: PageKeys.textKeys(s), type: (page) => page.keyboard.type(s) });
const key = (code, times = 1) => {
    const word = PageKeys.biosKey({ code, key: code, shiftKey: false, ctrlKey: false, altKey: false,
                                    getModifierState: (m) => m === 'NumLock' });
    return { words: Array(times).fill(word), type: async (page) => { for (let i = 0; i < times; ++i) await page.keyboard.press(code); } };
};
// Text through the input method: a composition, then its commit.
const composed = (s) => ({
    words: PageKeys.textKeys(s),
    type: async (page, cdp) => {
        await cdp.send('Input.imeSetComposition', { text: s, selectionStart: s.length, selectionEnd: s.length });
        await cdp.send('Input.insertText', { text: s });
    },
});
// Text committed at once (as pasted, or by an input method without composing).
const committed = (s) => ({ words: PageKeys.textKeys(s), type: (page, cdp) => cdp.send('Input.insertText', { text: s }) });

async function typeSteps(page, cdp, steps) {
    for (const step of steps) {
        await waitReading(page);
        await step.type(page, cdp);
    }
    await waitReading(page);
}
const wordsOf = (steps) => steps.flatMap((s) => s.words);
// The single-item query of the last record.
const look = [text('21'), key('Tab'), key('End'), key('Enter')];

// ---- the checks
const checks = [];
const check = (name, fn) => checks.push({ name, fn });

let server, address, browser;
async function openPage(query) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1100 });
    page.on('pageerror', (e) => console.log(`   page error: ${e.message}`));
    page.on('requestfailed', (r) => console.log(`   request failed: ${r.url()}`));
    await page.bringToFront();
    await page.goto(address + query);
    return page;
}

const demo = {};
check('the demonstration at full speed ends as the native run does: status, final screen, frames, screenshot, printer bytes', async () => {
    const native = nativeRun('demo', []);
    demo.native = native;
    const count = native.keys.length;
    const along = [Math.floor(count / 4), Math.floor(count / 2), Math.floor((3 * count) / 4)];
    const page = await openPage(`?speed=0&today=${TODAY}&frames=${along.join(',')}`);
    demo.page = page;
    await waitEnded(page);
    assert.strictEqual(await page.title(), `ended ${native.status}`);
    const src = await page.$eval('#final-screen', (img) => img.src);
    assert.ok(src.startsWith('data:image/png;base64,'), 'the final screen is a PNG data URL');
    await samePicture(page, src, native.final(), 'the final screen');
    assert.strictEqual(await page.evaluate(() => market.state.frameCount), count, 'frames');
    for (const n of along)
        await samePicture(page, await page.evaluate((n) => market.state.frames[n], n), native.frame(n), `frame ${n}`);
    // The screenshot button downloads the screen as a PNG.
    const downloads = path.join(work, 'downloads');
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#screenshot');
    const shot = path.join(downloads, 'market-shot-001.png');
    for (let i = 0; i < 200 && !fs.existsSync(shot); ++i) await new Promise((resolve) => setTimeout(resolve, 25));
    await samePicture(page, 'data:image/png;base64,' + fs.readFileSync(shot).toString('base64'), native.final(), 'the screenshot');
    const printed = Buffer.from(await page.evaluate(() => Array.from(market.state.printed)));
    assert.ok(printed.length > 0, 'the demonstration prints');
    assert.ok(printed.equals(fs.readFileSync(path.join(native.dir, 'LPT1.PRN'))), 'printer bytes as the native run\'s');
});

check('the printer pages printed to PDF by the browser hold the printout\'s text', async () => {
    const page = demo.page;
    demo.page = null;
    try {
        await printedPages(page);
    } finally {
        await page.close();
    }
});

async function printedPages(page) {
    const printout = new TextDecoder('gbk').decode(fs.readFileSync(path.join(demo.native.dir, 'LPT1.PRN')));
    // Words of the printout: runs of letters, digits and Chinese.
    const words = [...new Set(printout.match(/[\p{L}\p{N}.]{2,}/gu))];
    assert.ok(words.length > 10, `${words.length} words in the printout`);
    const pdf = path.join(work, 'pages.pdf');
    await page.pdf({ path: pdf, preferCSSPageSize: true });
    const pages = childProcess.execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)[1];
    const pagesShown = await page.$$eval('#pages .page', (p) => p.length);
    assert.strictEqual(Number(pages), pagesShown, 'one PDF page a printer page');
    const pdfText = childProcess.execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
    const missing = words.filter((w) => !pdfText.includes(w));
    assert.deepStrictEqual(missing, [], 'words of the printout missing from the PDF');
}

check('keys typed while the script drives are dropped; the calculator then takes the page\'s keys; speed switches mid-run', async () => {
    const native = demo.native;
    const f2 = native.keys.findIndex((k) => k[2] === F2) + 1;
    assert.ok(f2 > 0, 'the script presses F2');
    const page = await openPage(`?speed=10&today=${TODAY}`);
    await page.focus('#keys');
    // The menu tour: nobody reads the live keyboard, every '7' is dropped.
    // Each '7' goes to the page's key handler in the same task that sees the
    // script short of its F2, so none can arrive once the calculator, the
    // first live reader, has started (a key typed then is its, rightly).
    let typed = 0;
    while (!(await page.evaluate(() => market.reading()))) {
        const sent = await page.evaluate((f2) => {
            if (market.state.frameCount >= f2) return false;
            const init = { code: 'Digit7', key: '7', keyCode: 55, bubbles: true, cancelable: true };
            document.getElementById('keys').dispatchEvent(new KeyboardEvent('keydown', init));
            return true;
        }, f2);
        if (sent) ++typed;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.ok(typed > 10, `${typed} keys typed while the script drove`);
    const readAt = await page.evaluate(() => market.state.frameCount);
    assert.strictEqual(readAt, f2, 'the calculator is the first to read');
    // The calculator waits on its first face, as the native run's first
    // calculator frame shows it: no '7' reached it.
    await samePicture(page, await page.evaluate(() => market.screen()), native.frame(f2 + 1), 'the calculator');
    await page.keyboard.press('Digit5');
    await waitReading(page);
    assert.notStrictEqual(await differingPixels(page, await page.evaluate(() => market.screen()), native.frame(f2 + 1)), 0,
                          'the calculator shows the 5');
    await page.keyboard.press('Escape');
    await page.click('input[name=speed][value="0"]');
    await waitEnded(page);
    assert.strictEqual(await page.title(), 'ended 0');
    await page.close();
});

check('pause holds the run, one step goes on to the next key read, the screen is scaled by a whole factor', async () => {
    const page = await openPage(`?speed=10&today=${TODAY}`);
    const frames = () => page.evaluate(() => market.state.frameCount);
    await waitFor(page, () => market.state.frameCount >= 3);
    await page.click('#pause');
    await waitFor(page, () => document.title.includes('已暂停'));
    const held = await frames();
    await new Promise((resolve) => setTimeout(resolve, 500));  // 5 s of run time at x10
    assert.strictEqual(await frames(), held, 'no key is read while paused');
    await page.click('#step');
    await waitFor(page, (n) => market.state.frameCount === n, 10000, held + 1);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.strictEqual(await frames(), held + 1, 'one step: one key');
    assert.ok((await page.title()).includes('已暂停'), 'paused again after the step');
    await page.click('#pause');
    await waitFor(page, (n) => market.state.frameCount > n, 10000, held + 1);
    // 1400 x 1100 has room for twice 640 x 480.
    const size = await page.$eval('#screen', (c) => [c.style.width, c.style.height, c.width, c.height]);
    assert.deepStrictEqual(size, ['1280px', '960px', 640, 480]);
    await page.close();
});

const kept = {};
check('a record typed at the page, Chinese included, is kept across a reload; the single-item query finds it', async () => {
    const rejected = '\u{1F600}';  // no GB2312 character: the alarm, and dropped
    const enter = [text('11'), text('SC9612101'), key('ArrowDown', 2), key('Insert'), key('Enter', 2),
                   key('ArrowDown'), text('bhmy'), key('ArrowDown'), text('5'), key('ArrowDown'), text('2'),
                   key('ArrowDown', 3), composed('南京'), committed(rejected), composed('路'),
                   key('Escape'), text('y')];
    assert.deepStrictEqual(committed(rejected).words, [PageKeys.REJECTED]);
    const first = nativeRun('record', [], wordsOf(enter));
    const second = nativeRun('record-look', [], wordsOf(look), first.dir);
    assert.strictEqual(first.status, 3, 'the native runs end when their keys do');

    const page = await openPage(`?mode=keyboard&reset=1&today=${TODAY}`);
    const cdp = await page.createCDPSession();
    await page.focus('#keys');
    const tonesBefore = await page.evaluate(() => market.state.tones);
    await typeSteps(page, cdp, enter);
    assert.ok(await page.evaluate(() => market.state.tones) > tonesBefore, 'the alarm sounded');
    await samePicture(page, await page.evaluate(() => market.screen()), first.final(), 'the form after saving');
    await page.evaluate(() => market.persist());
    await page.goto(`${address}?mode=keyboard&today=${TODAY}`);
    await page.focus('#keys');
    await typeSteps(page, cdp, look);
    kept.found = await page.evaluate(() => market.screen());
    await samePicture(page, kept.found, second.final(), 'the record found');
    await page.close();
});

check('"reset data" asks first and brings back the installed data', async () => {
    assert.ok(kept.found, 'a record was kept');
    const page = await openPage(`?mode=keyboard&today=${TODAY}`);
    await page.focus('#keys');
    await typeSteps(page, null, look);
    await samePicture(page, await page.evaluate(() => market.screen()), kept.found, 'the kept record before');
    let asked = null;
    page.once('dialog', async (dialog) => { asked = dialog.message(); await dialog.dismiss(); });
    await page.click('#reset');
    assert.ok(asked && /reset/i.test(asked), 'a question');
    assert.ok(!page.url().includes('reset=1'), 'declined: nothing happens');
    page.once('dialog', (dialog) => dialog.accept());
    await Promise.all([page.waitForNavigation(), page.click('#reset')]);
    await page.focus('#keys');
    const pristine = nativeRun('pristine-look', [], wordsOf(look));
    await typeSteps(page, null, look);
    await samePicture(page, await page.evaluate(() => market.screen()), pristine.final(), 'the last record of the installed data');
    await page.close();
});

check('the page asks nothing of any other site, and plays on offline once loaded', async () => {
    const page = await browser.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(r.url()));
    await page.goto(`${address}?speed=0&today=${TODAY}`);
    await waitEnded(page);
    const foreign = asked.filter((u) => !u.startsWith(address) && !u.startsWith('data:'));
    assert.deepStrictEqual(foreign, []);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The server goes away; the page comes back from the browser alone.
    await new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
    await page.reload();
    await waitEnded(page);
    assert.strictEqual(await page.title(), 'ended 0');
    await samePicture(page, await page.$eval('#final-screen', (img) => img.src), demo.native.final(), 'offline, the final screen');
    await page.close();
});

(async () => {
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work, { recursive: true });
    await new Promise((resolve) => { server = serve.start(webOut, 0, (s, a) => { address = a; resolve(); }); });
    browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
        // Pages in the background keep their pace (the checks' pages are never in front).
        args: ['--no-sandbox', '--user-data-dir=' + path.join(work, 'profile'),
               '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
               '--disable-backgrounding-occluded-windows'],
        dumpio: !!process.env.BROWSER_TRACE,
    });
    browser.process().on('exit', (code, signal) => {
        if (process.env.BROWSER_TRACE) console.log(`   the browser ended: ${code} ${signal}`);
    });
    let failed = 0, ran = 0;
    // BROWSER_CHECKS=2,4 runs those checks alone (numbered from 1).
    const only = (process.env.BROWSER_CHECKS || '').split(',').filter(Boolean).map(Number);
    for (const [i, { name, fn }] of checks.entries()) {
        if (only.length > 0 && !only.includes(i + 1) && i !== 0) continue;
        ++ran;
        const started = Date.now();
        try {
            await fn();
            console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        } catch (e) {
            ++failed;
            console.log(`FAIL - ${name}: ${e.message}`);
            if (process.env.BROWSER_TRACE) console.log(e.stack);
        }
    }
    await browser.close();
    server.close();
    server.closeAllConnections();
    console.log(failed === 0 ? `all ${ran} browser checks passed` : `${failed} of ${ran} browser checks failed`);
    process.exit(failed === 0 ? 0 : 1);
})();
