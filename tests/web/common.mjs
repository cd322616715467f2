// What the page's browser tests share, whichever engine drives the page: the files under test,
// the headless program's captures to compare with, the page's picture, its WAV against the
// headless one, and the figures written at the end.
//
// Environment: TITLESHOW_PAGE (build-web/titleshow.html), TITLESHOW_BIN (build/titleshow);
// TITLESHOW_WEB_FIGURES, when set, names the file the measured figures go to.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const pagePath = path.resolve(process.env.TITLESHOW_PAGE);
export const program = path.resolve(process.env.TITLESHOW_BIN);
export const pageUrl = pathToFileURL(pagePath).href;

// Runs the headless program in a folder of its own below scratch; returns the bytes of the
// files it wrote.
export function headless(scratch, args, files) {
  const dir = fs.mkdtempSync(path.join(scratch, 'headless-'));
  try {
    execFileSync(program, ['--headless', '--clock', '12:00:00.00', ...args], { cwd: dir });
  } catch (e) {
    // A run stopped by a limit exits 0 (--seconds) or 1 (the default) with its files written.
    if (e.status !== 1) throw e;
  }
  return Object.fromEntries(files.map((f) => [f, fs.readFileSync(path.join(dir, f))]));
}

export const state = (page) => page.evaluate(() => document.body.dataset.state);
export const message = (page) =>
    page.evaluate(() => document.getElementById('message').textContent);

// The page's picture, 320 x 200 RGBA, as the canvas holds it.
export function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
}

// A PNG's pixels as the browser decodes it, RGBA.
export function pngPixels(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    c.getContext('2d').drawImage(image, 0, 0);
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }, png.toString('base64'));
}

// The WAV the page saved is the headless one byte for byte: the same length, the same header,
// every sample the same (how many differ goes to the figures), and so the same file.
// `what` names the run in the messages.
export function assertSameWav(saved, wav, figures, what = 'the page') {
  let differ = 0;
  let first = -1;
  for (let i = 44; i + 1 < Math.min(wav.length, saved.length); i += 2) {
    if (saved.readInt16LE(i) !== wav.readInt16LE(i)) {
      if (first < 0) first = (i - 44) / 2;
      ++differ;
    }
  }
  figures.wavSamples = (wav.length - 44) / 2;
  figures.wavSamplesDiffering = differ;
  assert.equal(saved.length, wav.length, `${what}: the WAV's length`);
  assert.ok(saved.subarray(0, 44).equals(wav.subarray(0, 44)), `${what}: the WAV headers differ`);
  assert.equal(differ, 0,
               `${what}: ${differ} of ${(wav.length - 44) / 2} samples differ, the first ${first}`);
  assert.ok(saved.equals(wav), what);
}

// Keys pressed in a started show reach its keyboard handler: P toggles the pause flag when it
// comes up, F1 toggles its switch when it goes down. `waitFor` waits, in the engine's way, until
// a function run in the page is true.
export async function assertKeysReachTheHandler(page, waitFor) {
  const keyboard = () => page.evaluate(() => TitleShow.keyboard);
  assert.deepEqual(await keyboard(), { pauseFlag: 0, f1Switch: 0 });
  await page.keyboard.press('KeyP');
  await waitFor(() => TitleShow.keyboard.pauseFlag === 1);
  await page.keyboard.press('F1');
  await waitFor(() => TitleShow.keyboard.f1Switch === 1);
  await page.keyboard.press('KeyP');
  await waitFor(() => TitleShow.keyboard.pauseFlag === 0);
}

// The song is heard from its first note: the first sound the page queued on its audio context
// was the run's first frame, and nothing it made was dropped for want of a playing context
// (the virtual clock waited for the context's clock to move). Returns how long the first sound
// took to be queued after the click, in ms.
export async function assertHeardFromTheStart(page) {
  const { heard, startedAt } =
      await page.evaluate(() => ({ heard: TitleShow.heard, startedAt: TitleShow.marks.started }));
  assert.equal(heard.firstQueuedFrame, 0, 'frames made before the first one queued');
  assert.equal(heard.dropped, 0, 'frames dropped before the audio context played');
  assert.ok(heard.handed > 0, 'no sound was handed to the audio context');
  return heard.firstQueuedMs - startedAt;
}

// The picture in step with the sound at the speaker: each picture shown while the sound plays
// is shown when its sound leaves the output, within one retrace (14 ms), as the page measures it
// against the audio context's output timestamps. Half of them at least must be; the spread
// (which a loaded machine's late display frames widen) goes to the figures.
export async function assertInStepAtTheOutput(page) {
  const offsets = await page.evaluate(() => TitleShow.avAtOutput);
  assert.ok(offsets.length > 100, `${offsets.length} pictures shown while the sound played`);
  const sorted = offsets.map(Math.abs).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = offsets.reduce((a, b) => a + b, 0) / offsets.length;
  const figures = { pictures: offsets.length, meanMs: mean, medianAbsMs: at(0.5),
                    p95AbsMs: at(0.95), maxAbsMs: sorted[sorted.length - 1] };
  assert.ok(at(0.5) <= 14, `the picture ${at(0.5)} ms from its sound at the output (median)`);
  assert.ok(Math.abs(mean) <= 14, `the picture ${mean} ms from its sound at the output (mean)`);
  return figures;
}

// The bad options both engines try, each with what the page's message must say.
export const badOptions = [
  ['?opl=adlib', /opl takes nuked, woody or mame/],
  ['?keys=esc', /keys: .*esc.* is not KEY@SECONDS/],
  ['?pause-at=soon', /pause-at takes/],
  ['?scale=0', /scale takes 1 to 16/],
  ['?dir=/etc', /no option 'dir'.*it takes keys, pause-at/],
  // Decoded by the program itself: a value's NUL or line end is seen, and refused.
  ['?audio-rate=44100&audio-rate=48000', /option 'audio-rate' is given twice/],
  ['?keys=%00&seconds=2', /option 'keys' has a control character/],
  ['?keys=esc@1%0Ax=1', /option 'keys' has a control character/],
];

// ---- The time to the first picture -------------------------------------------------------
// How long the page takes goes to the figures, as medians of 10 loads, not to a bound: on a
// loaded machine it measures the machine. Beside each load the same browser opens a bare page,
// one line of script, the same way (from disk, or from the same server), whose time to its
// script is what opening any page costs there: the ratio of the two medians is the page's own.
// Its icon is inside it, as the page's is, so that neither asks a server for one.
export const barePage = '<!doctype html><title>bare</title><link rel="icon" href="data:,">' +
    '<script>window.at = performance.now();</script>\n';

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The figures of `name` (firstFrame, firstFrameHttp) from the loads: the page's times to its
// first picture, the bare page's times to its script, and the page's marks of each step of its
// start (where the time goes), each step's median.
export function startFigures(name, times, bareTimes, marks) {
  return {
    [`${name}Ms`]: times,
    [`${name}MedianMs`]: median(times),
    [`${name}BarePageMedianMs`]: median(bareTimes),
    [`${name}ToBarePage`]: median(times) / median(bareTimes),
    [`${name}MarksMedianMs`]: Object.fromEntries(
        Object.keys(marks[0]).map((k) => [k, median(marks.map((m) => m[k]))])),
  };
}

// Ten loads of the page, each beside a bare page's, and their figures of `name`:
// `bareTime(bareUrl)` opens the bare page and gives its time to its script, `open()` opens the
// page, `check(page, i)` makes the test's checks of load i, and `close(page)` closes it.
export async function timeLoads(name, { bareTime, bareUrl, open, check, close }) {
  const times = [];
  const bareTimes = [];
  const marks = [];
  for (let i = 0; i < 10; ++i) {
    bareTimes.push(await bareTime(bareUrl));
    const page = await open();
    await check(page, i);
    times.push(await page.evaluate(() => TitleShow.firstFrameMs));
    marks.push(await page.evaluate(() => TitleShow.marks));
    await close(page);
  }
  return startFigures(name, times, bareTimes, marks);
}

// A static web server on this machine of `files` (each address's HTML; any other address is not
// found), which tells `asked` each address asked for; resolves once it takes requests, to its
// address and its `close`.
export async function serve(files, asked = () => {}) {
  const server = http.createServer((request, response) => {
    asked(request.url);
    const body = files[request.url];
    response.writeHead(body ? 200 : 404, { 'Content-Type': 'text/html' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { at: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Writes the measured figures where TITLESHOW_WEB_FIGURES says, when it is set.
export function writeFigures(figures) {
  if (process.env.TITLESHOW_WEB_FIGURES) {
    fs.writeFileSync(process.env.TITLESHOW_WEB_FIGURES, JSON.stringify(figures, null, 2) + '\n');
  }
}
