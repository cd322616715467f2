// The web page in a second engine: Debian's firefox-esr, headless, driven by puppeteer-core over
// WebDriver BiDi. The main paths of the page are checked as in chromium: what it loads, the
// pictures held by pause-at, the end and the run again, the messages of bad options, the WAV, and
// how long the main thread is kept busy at the end of a run. Firefox's Web Audio needs a sound
// server (it has no fake output of its own), so the test starts a PulseAudio with a null sink
// for it; one run goes without, as on a machine with no sound device.
//
// Environment: TITLESHOW_PAGE (build-web/titleshow.html), TITLESHOW_BIN (build/titleshow),
// FIREFOX (default /usr/bin/firefox-esr); TITLESHOW_WEB_FIGURES, when set, names the file the
// measured figures go to.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

import * as common from './common.mjs';
import {
  assertHeardFromTheStart, assertInStepAtTheOutput, assertKeysReachTheHandler, assertSameWav, badOptions, barePage, canvasPixels, message, pagePath,
  pageUrl, pngPixels, serve, state, timeLoads, writeFigures,
} from './common.mjs';

const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';
const figures = {};
let browser;
let scratch;
let pulse;

// ---- Helpers ------------------------------------------------------------------------------

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs the headless program in the scratch folder; returns the bytes of the files it wrote.
const headless = (args, files) => common.headless(scratch, args, files);

// A PulseAudio of the test's own, with one null sink that plays in real time to nowhere.
async function startPulse() {
  const dir = fs.mkdtempSync(path.join(scratch, 'pulse-'));
  const socket = path.join(dir, 'native');
  const child = spawn('pulseaudio', [
    '--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
    '--load=module-null-sink sink_name=nowhere rate=48000',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
  ], { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: 'ignore' });
  let gone = false;
  const exited = new Promise((resolve) => {
    child.once('exit', resolve);
    child.once('error', resolve);  // not there to run
  }).then(() => { gone = true; });
  for (let i = 0; i < 200 && !gone && !fs.existsSync(socket); ++i) await sleep(50);
  assert.ok(fs.existsSync(socket), 'the sound server did not start: run make web-test');
  return { child, exited, server: 'unix:' + socket };
}

// Firefox with a fresh profile of its own; with a sound server, or (given none) with no sound
// device at all, whatever the machine has: no server, and an ALSA that knows no device.
function launch(soundServer) {
  const home = fs.mkdtempSync(path.join(scratch, 'firefox-'));
  const sound = { PULSE_SERVER: soundServer || 'unix:' + path.join(home, 'no-server') };
  if (!soundServer) {
    sound.ALSA_CONFIG_PATH = path.join(home, 'no-alsa-devices.conf');
    fs.writeFileSync(sound.ALSA_CONFIG_PATH, '');
  }
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: path.join(home, 'profile'),
    env: { ...process.env, ...sound, HOME: home, MOZ_CRASHREPORTER_DISABLE: '1' },
  });
}

// The main thread's longest busy stretches, measured by a heartbeat: a timer every 4 ms, each
// noting when it ran. A task that keeps the thread longer than the gap of two beats delays the
// next one, so the gaps bound from above every task run between them (Firefox has no long-task
// entries in its performance timeline).
function heartbeat() {
  window.beats = [];
  let last = performance.now();
  const beat = () => {
    const now = performance.now();
    window.beats.push([last, now - last]);
    last = now;
    setTimeout(beat, 4);
  };
  setTimeout(beat, 4);
}

// Opens the page in a private context of its own, whose downloads go to a folder of their own.
async function open(query = '', { url = pageUrl, init = [], via = browser } = {}) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const context = await via.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
  });
  const page = await context.newPage();
  page.downloads = downloads;
  page.problems = [];
  page.requests = [];
  page.on('pageerror', (e) => page.problems.push(e.message));
  page.on('request', (r) => page.requests.push(r.url()));
  for (const script of init) await page.evaluateOnNewDocument(script);
  await page.goto(url + query);
  await page.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state));
  return page;
}

const close = (page) => page.browserContext().close();
const waitFor = (page, fn, timeout = 30000, ...args) =>
  page.waitForFunction(fn, { timeout, polling: 20 }, ...args);
const waitForState = (page, wanted, timeout = 30000) =>
  waitFor(page, (s) => document.body.dataset.state === s, timeout, wanted);

// The click that starts the show (and lets it make a sound).
async function start(page) {
  await page.click('#stage');
  await waitFor(page, () => TitleShow.started && document.body.dataset.state !== 'ready');
}

// Clicks a button that saves a file; returns the file once Firefox has written all of it.
async function download(page, button, name) {
  const file = path.join(page.downloads, name);
  await page.click(button);
  for (let i = 0; i < 600; ++i) {
    const names = fs.readdirSync(page.downloads);
    if (names.includes(name) && !names.some((n) => n.endsWith('.part'))) {
      const bytes = fs.readFileSync(file);
      if (bytes.length) {
        fs.rmSync(file);
        return bytes;
      }
    }
    await sleep(50);
  }
  assert.fail(`no ${name} in the downloads`);
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'titleshow-firefox-'));
  pulse = await startPulse();
  browser = await launch(pulse.server);
  figures.firefox = await browser.version();
});

after(async () => {
  await browser?.close();
  if (pulse) {
    pulse.child.kill();
    await pulse.exited;
  }
  fs.rmSync(scratch, { recursive: true, force: true });
  writeFigures(figures);
});

// ---- The page -----------------------------------------------------------------------------

describe('the page opened in firefox', () => {
  // Its time to the first picture, beside a bare page's (common.timeLoads).
  async function bareTime(url) {
    const context = await browser.createBrowserContext();
    const other = await context.newPage();
    await other.goto(url);
    const at = await other.evaluate(() => window.at);
    await context.close();
    return at;
  }

  // Firefox reports no requests for file: addresses, so the page names no other file, and is
  // opened alone in a folder of its own, where anything it needed beside it would be missing.
  test('from disk loads nothing but itself and shows the first frame with a prompt', async () => {
    assert.doesNotMatch(fs.readFileSync(pagePath, 'utf8'),
                        /<script[^>]+src=|<link[^>]+href="(?!data:)|<img[^>]+src=|\.wasm["']\s*\)/);
    const alone = path.join(fs.mkdtempSync(path.join(scratch, 'alone-')), 'titleshow.html');
    fs.copyFileSync(pagePath, alone);
    const url = pathToFileURL(alone).href;
    const bare = path.join(scratch, 'bare.html');
    fs.writeFileSync(bare, barePage);
    Object.assign(figures, await timeLoads('firstFrame', {
      bareTime,
      bareUrl: pathToFileURL(bare).href,
      open: () => open('', { url }),
      close,
      async check(page) {
        assert.equal(await state(page), 'ready');
        assert.match(await message(page), /click or press a key/i);
        // The WebAssembly is inside the page (decoded from a data address where the browser has
        // no base64 decoder of its own); nothing else is asked for.
        const elsewhere = page.requests.filter((u) => u !== url && !u.startsWith('data:'));
        assert.deepEqual(elsewhere, []);
        assert.deepEqual(
            await page.evaluate(() => performance.getEntriesByType('resource')
                                          .map((e) => e.name)
                                          .filter((u) => !u.startsWith('data:'))),
            []);
        assert.deepEqual(page.problems, []);
      },
    }));
  });

  test('from a static web server shows the first frame with a prompt', async () => {
    const files = { '/titleshow.html': fs.readFileSync(pagePath), '/bare.html': barePage };
    const server = await serve(files);
    try {
      Object.assign(figures, await timeLoads('firstFrameHttp', {
        bareTime,
        bareUrl: `${server.at}/bare.html`,
        open: () => open('', { url: `${server.at}/titleshow.html` }),
        close,
        async check(page) {
          assert.equal(await state(page), 'ready');
          assert.match(await message(page), /click or press a key/i);
        },
      }));
    } finally {
      server.close();
    }
  });

  test('with a bad option says which and how to mend it', async () => {
    for (const [query, says] of badOptions) {
      const page = await open(query);
      assert.equal(await state(page), 'error', query);
      assert.match(await message(page), says, query);
      await close(page);
    }
  });
});

// ---- The show in it -----------------------------------------------------------------------

describe('the show in firefox', () => {
  test('held by pause-at shows the headless picture at that time, and saves it at 4:3',
       async () => {
         // At retraces (70 a second), where the page's hold and the headless capture meet.
         const times = [0.5, 2.5, 4];
         const at = times.flatMap((t) => ['--png-at', `${t}:at${t}.png`]);
         const names = times.map((t) => `at${t}.png`);
         const pngs = headless(['--seconds', '4.5', ...at], names);
         const shots = headless(['--seconds', '4.5', '--png-at-format', '4:3', ...at], names);
         for (const t of times) {
           const png = pngs[`at${t}.png`];
           const page = await open(`?pause-at=${t}&clock=12:00:00.00`);
           await start(page);
           await waitForState(page, 'paused');
           assert.equal(await page.evaluate(() => TitleShow.seconds), t);
           assert.deepEqual(await canvasPixels(page), await pngPixels(page, png), `at ${t} s`);
           assert.ok((await download(page, '#screenshot', 'titleshow.png')).equals(shots[`at${t}.png`]),
                     `the screenshot at ${t} s`);
           await close(page);
         }
       });

  test('keys pressed in the page reach the show\'s keyboard handler', async () => {
    const page = await open();
    await start(page);
    await assertKeysReachTheHandler(page, (fn) => waitFor(page, fn));
    await close(page);
  });

  // Firefox keeps Esc for leaving fullscreen: the page never sees that press, so the show runs
  // on, and the next Esc ends it as it would without fullscreen.
  test('goes fullscreen on its button or Alt+Enter, and leaves on Esc or Alt+Enter', async () => {
    const page = await open();
    await start(page);
    const altEnter = async () => {
      await page.keyboard.down('AltLeft');
      await page.keyboard.press('Enter');
      await page.keyboard.up('AltLeft');
    };
    const fullscreen = (on) =>
        waitFor(page, (id) => (document.fullscreenElement?.id ?? null) === id, 10000,
                on ? 'show' : null);
    await page.click('#fullscreen');
    await fullscreen(true);
    // The bar goes fullscreen with the picture: its buttons stay in reach.
    assert.ok(await page.evaluate(
        () => document.fullscreenElement.contains(document.getElementById('bar'))));
    await page.keyboard.press('Escape');
    await fullscreen(false);
    // An Esc that reached the show would have faded it out and ended it by now.
    const left = await page.evaluate(() => TitleShow.seconds);
    await waitFor(page, (t) => TitleShow.seconds > t + 1.5, 30000, left);
    assert.equal(await state(page), 'running');
    await altEnter();
    await fullscreen(true);
    await altEnter();
    await fullscreen(false);
    assert.equal(await state(page), 'running');
    assert.deepEqual(page.problems, []);
    await close(page);
  });

  // The sound's bits come from the program alone (the resampler's filter, made the same way in
  // every build, and its fixed order of arithmetic), in this engine as in chromium: the
  // headless WAV, byte for byte.
  test('given a whole run with Esc at 8 s, plays its sound in step and saves the headless WAV',
       async () => {
         const { 'esc8.wav': wav } =
             headless(['--keys', 'esc@8', '--wav', 'esc8.wav'], ['esc8.wav']);
         const page = await open('?keys=esc@8&clock=12:00:00.00');
         await start(page);
         // The audio context starts on the click and then sets the pace: the queue is its
         // 100 ms less the mix's delay, and what the sound made stands that delay behind the
         // clock, the same at 5 s as later (to the frame that rounding makes).
         await waitFor(page, () => TitleShow.seconds > 6, 30000);
         const playing = await page.evaluate(() => ({
           context: TitleShow.audio && TitleShow.audio.ctx.state,
           ahead: TitleShow.audioAhead(),
           sync: TitleShow.sync,
         }));
         const frame = 1 / 48000;
         assert.equal(playing.context, 'running');
         assert.ok(playing.ahead >= 0, 'the audio context plays');
         const { sync } = playing;
         assert.ok(Math.abs(sync.target + sync.taken - 0.1) < 1e-9,
                   `target ${sync.target} s with ${sync.taken} s taken`);
         assert.ok(sync.behindAt5s >= 0 && Math.abs(sync.behind - sync.behindAt5s) <= 1,
                   `${sync.behindAt5s} frames behind at 5 s, ${sync.behind} at 6 s`);
         // One frame, less the rounding of the milliseconds it is given in.
         assert.ok(Math.abs(sync.offsetMs) <= 1000 * frame + 1e-9, `A/V offset ${sync.offsetMs} ms`);
         figures.avOffsetMs = sync.offsetMs;
         figures.avAtOutput = await assertInStepAtTheOutput(page);
         // Firefox opens its sound device a second or more after the click: the show waited
         // for it, so the first sound queued is the song's first frame.
         figures.clickToFirstSoundMs = await assertHeardFromTheStart(page);
         await waitForState(page, 'ended', 60000);
         assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
         figures.underruns = await page.evaluate(() => TitleShow.underruns);

         assertSameWav(await download(page, '#sound', 'titleshow.wav'), wav, figures);
         assert.deepEqual(page.problems, []);
         await close(page);
       });

  // Woody's and MAME's cores draw their drums' noise from the C library's rand(): the page's is
  // the native sequence, started afresh for every run, so this engine too saves the headless
  // WAV with them, and again after "Run it again".
  test('with Woody\'s and MAME\'s cores saves the headless WAV, and again in a second run',
       async () => {
         for (const opl of ['woody', 'mame']) {
           const { 'esc4.wav': wav } =
               headless(['--keys', 'esc@4', '--opl', opl, '--wav', 'esc4.wav'], ['esc4.wav']);
           const page = await open(`?keys=esc@4&clock=12:00:00.00&opl=${opl}`);
           await start(page);
           await waitForState(page, 'ended', 60000);
           assertSameWav(await download(page, '#sound', 'titleshow.wav'), wav, {}, opl);
           await page.click('#again');
           await waitForState(page, 'running');
           await waitForState(page, 'ended', 60000);
           assertSameWav(await download(page, '#sound', 'titleshow.wav'), wav, {},
                         `${opl}, run again`);
           assert.deepEqual(page.problems, [], opl);
           await close(page);
         }
       });

  // The sound queued ahead of the speaker is all that plays on while the main thread is busy:
  // no task from Esc to the end may be longer than the queue.
  test('Esc ends with exit code 0, busy no longer than the sound queue, and it runs again',
       async () => {
         const page = await open('', { init: [heartbeat] });
         await start(page);
         const startedAt = await page.evaluate(() => performance.now());
         await waitFor(page, () => TitleShow.seconds > 2 && TitleShow.audioAhead() >= 0, 30000);
         const queueMs =
             await page.evaluate(() => 1000 * (TitleShow.sync.target + TitleShow.sync.taken));
         const escAt = await page.evaluate(() => performance.now());
         await page.keyboard.press('Escape');
         await waitForState(page, 'ended', 30000);
         const endedAt = await page.evaluate(() => performance.now());
         await sleep(300);
         assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
         assert.match(await message(page), /^The show has ended\./);
         const beats = await page.evaluate(() => window.beats);
         // Every gap that ends after the Esc; for comparison, the run's own before it.
         const gaps = beats.filter(([at, gap]) => at + gap >= escAt);
         figures.longestGapInTheRunMs = Math.max(
             ...beats.filter(([at, gap]) => at >= startedAt && at + gap < escAt).map(([, g]) => g));
         const longest = Math.max(...gaps.map(([, gap]) => gap));
         figures.escToEndMs = endedAt - escAt;
         figures.longestGapAtEndMs = longest;
         figures.soundQueueMs = queueMs;
         assert.ok(gaps.length > 0, 'the heartbeat beat');
         assert.ok(longest <= queueMs,
                   `the main thread was busy for ${longest.toFixed(1)} ms at once, the queue is ` +
                       `${queueMs} ms`);
         // The end is text mode; the offer to run again starts the show anew.
         assert.deepEqual(
             await page.evaluate(() => [document.getElementById('screen').width,
                                        document.getElementById('screen').height]),
             [720, 400]);
         await page.click('#again');
         await waitForState(page, 'running');
         await waitFor(page, () => TitleShow.seconds > 0.5);
         assert.deepEqual(page.problems, []);
         await close(page);
       });

  // A tab in the background suspends the audio context; shown again, Firefox takes a while to
  // play again, and the show waits for it rather than run on silent.
  test('in a tab in the background holds the show, and goes on with its sound when back',
       async () => {
         const hideable = () => {
           window.tabHidden = false;
           Object.defineProperty(Document.prototype, 'hidden', { get: () => window.tabHidden });
         };
         const page = await open('', { init: [hideable] });
         await start(page);
         await waitFor(page, () => TitleShow.seconds > 1 && TitleShow.audioAhead() >= 0, 30000);
         const show = (hidden) => page.evaluate((h) => {
           window.tabHidden = h;
           document.dispatchEvent(new Event('visibilitychange'));
         }, hidden);
         await show(true);
         await waitForState(page, 'hidden');
         const held = await page.evaluate(() => TitleShow.seconds);
         // What the retrace under way when the tab went made after the context stopped.
         const dropped = await page.evaluate(() => TitleShow.heard.dropped);
         await sleep(1000);
         assert.equal(await page.evaluate(() => TitleShow.seconds), held);
         const shownAt = await page.evaluate(() => performance.now());
         await show(false);
         await waitFor(page, (t) => TitleShow.seconds > t + 0.5, 30000, held);
         assert.equal(await page.evaluate(() => TitleShow.heard.dropped), dropped,
                      'frames dropped once the tab was shown again');
         figures.shownToRunningMs = await page.evaluate(
             (t) => (TitleShow.marks.running ?? t) - t, shownAt);
         assert.deepEqual(page.problems, []);
         await close(page);
       });

  // Firefox's audio context stays suspended without a sound device, and its resume never
  // settles; the page then keeps the wall clock's pace and shows the show all the same.
  test('without a sound device runs on the wall clock, silent', async () => {
    const silent = await launch(null);
    try {
      const page = await open('', { via: silent });
      await start(page);
      await waitFor(page, () => TitleShow.seconds > 0.5, 30000);
      const clocks = () => page.evaluate(() => [TitleShow.seconds, performance.now() / 1000]);
      const [virtual0, wall0] = await clocks();
      await waitFor(page, (t) => TitleShow.seconds > t + 2, 30000, virtual0);
      const [virtual1, wall1] = await clocks();
      assert.equal(await page.evaluate(() => TitleShow.audioAhead()), -1);
      // Never ahead of the wall clock (it may fall behind it on a loaded machine).
      assert.ok(virtual1 - virtual0 <= (wall1 - wall0) + 0.05,
                `${virtual1 - virtual0} s of show in ${wall1 - wall0} s`);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended', 30000);
      assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
      assert.deepEqual(page.problems, []);
    } finally {
      await silent.close();
    }
  });
});
