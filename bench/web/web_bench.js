// The web page's sizes and speeds, measured in headless Chromium, beside the
// native program's headless run in the same sitting:
//   node bench/web/web_bench.js WEB_OUT MARKET ACCESSORY_DIR RUN_DIR [RUNS]
// Prints the bytes the page transfers (a browser with an empty cache), the
// time from the start of the page to its first screen, and the
// demonstration at "as fast as it goes" beside the native headless run
// (--speed=0), median of RUNS (default 5) each, with the ratio; and the goals.
// CHROMIUM names the browser (default /usr/bin/chromium), PUPPETEER the
// puppeteer-core module.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require(process.env.PUPPETEER || 'puppeteer-core');
const serve = require('../../web/serve.js');

const [webOut, market, accessories, runDir] = process.argv.slice(2, 6).map((p) => path.resolve(p));
const runs = Number(process.argv[6] || 5);
const TODAY = '1995-06-15';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function nativeDemoMs(work) {
    const dir = path.join(work, 'native');
    fs.rmSync(dir, { recursive: true, force: true });
    fs.cpSync(runDir, dir, { recursive: true });
    const started = process.hrtime.bigint();
    const run = childProcess.spawnSync(market, ['--headless', '--speed=0', `--today=${TODAY}`], {
        cwd: dir, env: { ...process.env, PATH: `${accessories}:${process.env.PATH}` }, stdio: 'ignore',
    });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (run.status !== 0) throw new Error(`the native run ended with status ${run.status}`);
    return ms;
}

// One page load in a fresh browser context (empty cache): bytes transferred,
// first screen, and the run's time from the program's start to its end.
async function pageRun(browser, address) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    await page.goto(`${address}?speed=0&today=${TODAY}`);
    await page.waitForFunction(() => document.title.startsWith('ended '), { timeout: 120000, polling: 20 });
    const title = await page.title();
    if (title !== 'ended 0') throw new Error(`the page ${title}`);
    const times = await page.evaluate(() => market.state);
    await context.close();
    return { bytes, firstMs: times.firstScreenMs, demoMs: times.endedMs - times.startedMs };
}

(async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-bench-'));
    let address;
    const server = await new Promise((resolve) => {
        const s = serve.start(webOut, 0, (_, a) => { address = a; resolve(s); });
    });
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
        args: ['--no-sandbox', '--user-data-dir=' + path.join(work, 'profile')],
    });
    const page = [], native = [];
    for (let i = 0; i < runs; ++i) {
        page.push(await pageRun(browser, address));
        native.push(nativeDemoMs(work));
    }
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });

    const files = fs.readdirSync(webOut).map((f) => [f, fs.statSync(path.join(webOut, f)).size]);
    console.log('web page files:');
    for (const [f, size] of files) console.log(`  ${f.padEnd(14)} ${(size / 1024).toFixed(0).padStart(6)} KiB`);
    const transfer = median(page.map((r) => r.bytes)), first = median(page.map((r) => r.firstMs));
    const webDemo = median(page.map((r) => r.demoMs)), nativeDemo = median(native);
    const ratio = webDemo / nativeDemo;
    console.log(`runs: ${runs} of each, medians`);
    console.log(`transfer (empty cache)           ${(transfer / 1048576).toFixed(2).padStart(8)} MiB   goal <= 4 MB    ${transfer <= 4e6 ? 'met' : 'NOT met'}`);
    console.log(`page start to first screen       ${first.toFixed(0).padStart(8)} ms    goal <= 1000 ms ${first <= 1000 ? 'met' : 'NOT met'}`);
    console.log(`demonstration, as fast as it goes:`);
    console.log(`  in the page                    ${webDemo.toFixed(0).padStart(8)} ms`);
    console.log(`  native headless (--speed=0)    ${nativeDemo.toFixed(0).padStart(8)} ms`);
    console.log(`  page / native                  ${ratio.toFixed(2).padStart(8)} x     goal <= 3 x     ${ratio <= 3 ? 'met' : 'NOT met'}`);
})().catch((e) => {
    console.error(`web_bench: ${e.message}`);
    process.exit(1);
});
