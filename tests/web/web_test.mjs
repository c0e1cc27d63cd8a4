// web_test.mjs -- the browser build in headless Chromium, driven through the DevTools protocol.
//
//   node --experimental-websocket tests/web/web_test.mjs --site build-web --native build/mode13
//        [--browser chromium-headless-shell] [--screenshot docs/web-scene1.png]
//
// 1. Deterministic: the page records /REC DEMO.AVI /FAST /TIME 5 and its AVI must equal, byte for
//    byte, a native recording of the same options on the virtual clock (with a sound card, as the
//    page has one).
// 2. Live: after a few seconds of play pictures keep coming, the canvas is lit, sound is queued at
//    about the DSP's rate; a page stalled for 2 s goes on without racing; Esc ends the run with
//    exit status 0; then the Record control (5 s) writes the same AVI as in 1.
// Throughout: no request leaves the page's own folder, and nothing is logged as an error.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const opts = { site: 'build-web', native: 'build/mode13', browser: 'chromium-headless-shell',
               screenshot: '' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const site = path.resolve(opts.site);

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- A static server for the site folder, on localhost only ---------------------------------
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const rel = path.normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '') || 'index.html';
  const file = path.join(site, rel);
  if (req.method !== 'GET' || !file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- The browser ------------------------------------------------------------------------
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-chromium-'));
const browser = spawn(opts.browser, [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--window-size=800,600',
  'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (d) => { browserLog += d; });

async function cleanup() {
  if (browser.exitCode === null && browser.signalCode === null) {
    const gone = new Promise((r) => browser.once('exit', r));
    browser.kill('SIGKILL');
    await gone;
  }
  server.close();
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

let portFile = path.join(profile, 'DevToolsActivePort');
for (let i = 0; i < 300 && !fs.existsSync(portFile); i++) await sleep(100);
if (!fs.existsSync(portFile)) {
  console.log('FAIL the browser did not start\n' + browserLog);
  await cleanup();
  process.exit(1);
}
await sleep(100);
const [port, wsPath] = fs.readFileSync(portFile, 'utf8').trim().split('\n');
const ws = new WebSocket(`ws://127.0.0.1:${port}${wsPath}`);
await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });

let nextId = 1;
const pending = new Map();
const listeners = [];
ws.onmessage = (ev) => {
  const msg = JSON.parse(ev.data);
  if (msg.id && pending.has(msg.id)) {
    const { resolve, reject } = pending.get(msg.id);
    pending.delete(msg.id);
    if (msg.error) reject(new Error(JSON.stringify(msg.error)));
    else resolve(msg.result);
  } else if (msg.method) {
    for (const l of listeners) l(msg);
  }
};
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const requests = [];
const problems = [];
listeners.push((msg) => {
  if (msg.method === 'Network.requestWillBeSent') requests.push(msg.params.request.url);
  if (msg.method === 'Runtime.exceptionThrown')
    problems.push('exception: ' + JSON.stringify(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text));
  if (msg.method === 'Runtime.consoleAPICalled' && msg.params.type === 'error')
    problems.push('console.error: ' + msg.params.args.map((a) => a.value ?? a.description).join(' '));
  if (msg.method === 'Log.entryAdded' && msg.params.entry.level === 'error')
    problems.push('log: ' + msg.params.entry.text + ' ' + (msg.params.entry.url || ''));
});

// One fresh tab per test.
async function openPage(query) {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const s = (method, params) => send(method, params, sessionId);
  await s('Runtime.enable');
  await s('Network.enable');
  await s('Log.enable');
  await s('Page.enable');
  await s('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
  await s('Page.navigate', { url: `${origin}/index.html${query}` });
  const page = {
    s,
    targetId,
    async eval(expression) {
      const r = await s('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(expression + ': ' + JSON.stringify(r.exceptionDetails));
      return r.result.value;
    },
    async waitFor(expression, seconds) {
      for (let t = 0; t < seconds * 10; t++) {
        if (await page.eval(`!!(${expression})`)) return true;
        await sleep(100);
      }
      return false;
    },
    async click(selector) {
      const box = await page.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                                            return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
      for (const type of ['mousePressed', 'mouseReleased'])
        await s('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    },
    async key(code, key, keyCode) {
      for (const type of ['keyDown', 'keyUp'])
        await s('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: keyCode });
    },
    close: () => send('Target.closeTarget', { targetId }),
  };
  return page;
}

// The show's own recording, natively on the virtual clock.
function nativeRecording(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-native-'));
  const r = spawnSync(path.resolve(opts.native), args, {
    cwd: dir, encoding: 'utf8', timeout: 600000,
    env: { ...process.env, MODE13_HEADLESS: '1', MODE13_CLOCK: 'virtual', MODE13_CARD: 'on' },
  });
  const file = path.join(dir, 'DEMO.AVI');
  const avi = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: r.status, stdout: r.stdout || '', avi };
}

let nativeAvi = Buffer.alloc(0);
try {
  // ---- 1. A recording in the page equals the native one ----------------------------------
  {
    const args = ['/REC', 'DEMO.AVI', '/FAST', '/TIME', '5'];
    const page = await openPage('?args=' + encodeURIComponent(args.join(' ')));
    check(await page.waitFor('window.mode13Ready', 60), 'the page loads the show');
    await page.click('#start');
    const ended = await page.waitFor('window.mode13 && window.mode13.rc !== null', 600);
    check(ended, 'the recording run ends');
    const web = await page.eval(`(() => {
      const m = window.mode13, f = m.files && m.files['DEMO.AVI'];
      let b64 = '';
      if (f) for (let i = 0; i < f.length; i += 0x8000) b64 += String.fromCharCode.apply(null, f.subarray(i, i + 0x8000));
      return { rc: m.rc, output: m.output, avi: f ? btoa(b64) : '', live: m.host.live,
               pictures: m.host.framesMade,
               download: document.getElementById('download').hidden ? '' : document.getElementById('download').download };
    })()`);
    const native = nativeRecording(args);
    const webAvi = Buffer.from(web.avi, 'base64');
    check(native.status === 0 && native.avi.length > 0, `native recording (exit ${native.status}, ${native.avi.length} bytes)`);
    check(web.rc === 0 && !web.live, `the page recorded at full speed with exit status 0 (got ${web.rc})`);
    check(webAvi.length > 0 && webAvi.equals(native.avi),
          `the page's AVI (${webAvi.length} bytes) is byte-identical to the native one (${native.avi.length} bytes)`);
    check(web.output.join('\n') + '\n' === native.stdout, `the same report: ${JSON.stringify(web.output)}`);
    check(web.download === 'DEMO.AVI', 'the page offers DEMO.AVI for download');
    check(web.pictures > 0, `the page got the thread back while recording (${web.pictures} pictures shown)`);
    nativeAvi = native.avi;
    await page.close();
  }

  // ---- 2. Live play ------------------------------------------------------------------
  {
    const page = await openPage('');
    check(await page.waitFor('window.mode13Ready', 60), 'the page loads the show');
    await page.click('#start');
    check(await page.waitFor('window.mode13 && window.mode13.host.framesShown > 0', 30), 'pictures appear');
    await sleep(2000);
    const sample = () => page.eval(`(() => { const h = window.mode13.host;
      return { shown: h.framesShown, made: h.framesMade, audio: h.audioFrames, t: h.machineTime,
               clock: window.mode13Clock(), audioState: window.mode13AudioState(), rate: h.audioRate }; })()`);
    const a = await sample();
    await sleep(3000);
    const b = await sample();
    const lit = await page.eval(`(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 48) n++;
      return n; })()`);
    if (opts.screenshot) {
      const shot = await page.s('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(opts.screenshot, Buffer.from(shot.data, 'base64'));
      console.log(`screenshot: ${opts.screenshot}`);
    }
    const seconds = b.clock - a.clock;
    const rate = (b.audio - a.audio) / seconds;
    console.log(`live: ${JSON.stringify(a)} -> ${JSON.stringify(b)}; audio clock ${a.audioState}`);
    check(b.shown - a.shown >= 10 * seconds, `pictures keep coming (${b.shown - a.shown} in ${seconds.toFixed(2)} s)`);
    check(b.t > a.t, `machine time moves (${a.t.toFixed(2)} s -> ${b.t.toFixed(2)} s)`);
    check(lit > 500, `the canvas has lit pixels (${lit})`);
    check(b.rate > 0 && Math.abs(rate - b.rate) < 0.2 * b.rate,
          `sound queued at about the DSP rate (${rate.toFixed(0)} frames/s for ${b.rate} Hz)`);
    // A page that does not get the thread for 2 s (a background tab's throttled timers, a busy
    // page): the show waits, then goes on from where it was, rather than racing through the time
    // it missed. The audio clock runs on meanwhile.
    const before = await page.eval('window.mode13.host.reanchored');
    await page.eval('(() => { const end = performance.now() + 2000; while (performance.now() < end); })()');
    const f = await sample();
    await sleep(1500);
    const c = await sample();
    const after = await page.eval('window.mode13.host.reanchored');
    console.log(`stalled: ${JSON.stringify(f)} -> ${JSON.stringify(c)}; clock moved on ${after - before} time(s)`);
    check(c.shown - f.shown >= 20 && c.t > f.t, `the show goes on after the stall (${c.shown - f.shown} pictures)`);
    const stalled = f.clock - b.clock;
    check(stalled > 1.5 && after > before && c.t - b.t < c.clock - b.clock - 1.0,
          `the ${stalled.toFixed(2)} s stall was skipped, not caught up (machine ${(c.t - b.t).toFixed(2)} s, clock ${(c.clock - b.clock).toFixed(2)} s)`);
    await page.key('Escape', 'Escape', 27);
    check(await page.waitFor('window.mode13.rc !== null', 20), 'Esc ends the run');
    check(await page.eval('window.mode13.rc') === 0, 'with exit status 0');

    // The Record control, 5 s, in the same page: a fresh run of the show, the same file.
    await page.eval(`document.getElementById('length').value = '5'`);
    await page.click('#record');
    check(await page.waitFor(`window.mode13.args.includes('/REC') && window.mode13.rc !== null`, 600),
          'the Record control runs a recording');
    const rec = await page.eval(`(() => {
      const m = window.mode13, f = m.files && m.files['DEMO.AVI'];
      let b64 = '';
      if (f) for (let i = 0; i < f.length; i += 0x8000) b64 += String.fromCharCode.apply(null, f.subarray(i, i + 0x8000));
      return { rc: m.rc, args: m.args, avi: f ? btoa(b64) : '' }; })()`);
    const recAvi = Buffer.from(rec.avi, 'base64');
    check(rec.rc === 0 && recAvi.length > 0 && recAvi.equals(nativeAvi),
          `"${rec.args}" after live play wrote the same ${recAvi.length} bytes as the native recording`);
    await page.close();
  }

  const outside = requests.filter((u) => !u.startsWith(origin + '/') && !/^(data|blob|about):/.test(u));
  check(outside.length === 0, `no request outside the page's folder (${requests.length} requests) ${outside.join(' ')}`);
  check(problems.length === 0, `no errors in the page ${problems.join('; ')}`);
} catch (e) {
  console.log('FAIL ' + (e.stack || e));
  failures++;
} finally {
  ws.close();
  await cleanup();
}
console.log(failures ? `${failures} web check(s) failed` : 'web checks passed');
process.exit(failures ? 1 : 0);
