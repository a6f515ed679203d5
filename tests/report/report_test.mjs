// The report of every demo drive in a real headless Chromium (Debian's, driven by playwright-core; no browser is
// downloaded): it loads from file:// with no console error and no request but the page itself, shows as many trip
// markers and trips in its list as the summary counts, shows under the mouse the values the trace has for that
// frame, zooms with a drag, switches to the location axis, and jumps to a trip from the list. Then the report of
// every demo drive and of the drives that end early, in three window sizes: nothing wider than the window, a
// label for every station, the summary's reason for an early end, "none" under an empty list, a trip's frame that
// names the trip, and the drive's `plot` lines as the rows. Screenshots of each report land in the output folder,
// to be looked at.
//
// Environment: ATSHOST (the built atshost), PLUGINS (the folder of the built plug-ins), EXAMPLES (examples/),
// DRIVES (tests/drives/), OUT (a folder for the reports, traces and screenshots), CHROMIUM (the browser),
// PLAYWRIGHT (playwright-core).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const out = env('OUT');
const chromium = env('CHROMIUM');
const { chromium: browserType } = await import(pathToFileURL(path.join(env('PLAYWRIGHT'), 'index.mjs')).href);
if (!fs.existsSync(chromium)) throw new Error(`${chromium}: no browser (tools/packages.sh test installs chromium)`);
fs.mkdirSync(out, { recursive: true });

let browser;
before(async () => {
  browser = await browserType.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
});

// Runs the drive (a demo drive's name, or a path) into a report and a trace; returns the summary's trip count and
// its reason for an early end, the drive's text, and the trace by time_ms.
function drive(name) {
  const file = name.endsWith('.drive') ? name : path.join(env('EXAMPLES'), `${name}.drive`);
  name = path.basename(file, '.drive');
  const plugin = fs.readFileSync(file, 'utf8').match(/^plugin\s+(\S+)/m)[1];
  const report = path.join(out, `${name}.html`);
  const trace = path.join(out, `${name}.csv`);
  const summary = execFileSync(env('ATSHOST'),
    ['drive', path.join(env('PLUGINS'), `${plugin}.so`), file, '--report', report, '--trace', trace], { encoding: 'utf8' });
  const trips = Number(summary.match(/^trips: (\d+)$/m)[1]);
  const why = summary.match(/^why: (.*)$/m)?.[1];
  const lines = fs.readFileSync(trace, 'utf8').trimEnd().split('\n');
  const header = lines[0].split(',');
  const rows = new Map();
  for (const line of lines.slice(1)) {
    const cells = line.split(',');
    const row = {};
    header.forEach((h, i) => { row[h] = h === 'events' ? cells.slice(i).join(',') : cells[i]; });
    rows.set(row.time_ms, row);
  }
  return { report, trips, why, text: fs.readFileSync(file, 'utf8'), header, rows };
}

async function open(report, viewport = { width: 1700, height: 1100 }) {
  const page = await browser.newPage({ viewport });
  const problems = [];
  const url = pathToFileURL(report).href;
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (r.url() !== url) problems.push(`request: ${r.url()}`); });
  await page.goto(url);
  await page.waitForFunction(() => window.atsReport !== undefined);
  return { page, problems };
}

// The values the page shows for the frame under the cursor, by trace column name.
const shownValues = (page) => page.$$eval('#values tr', (trs) =>
  Object.fromEntries(trs.map((tr) => [tr.dataset.name, tr.dataset.value])));

// The mouse on point i of the speed chart, zoomed in around it so that it lands on that point and not on a neighbour
// a pixel away; returns the values shown.
async function hover(page, i) {
  await page.evaluate((i) => { const t = atsReport.data.points.t[i]; atsReport.zoom(t - 0.5, t + 0.5); }, i);
  const at = await page.evaluate((i) => atsReport.pixelOf(i), i);
  await page.mouse.move(at.x, at.y);
  await page.waitForFunction((i) => atsReport.shownIndex() === i, i);
  return shownValues(page);
}

for (const name of ['orsadastd-beacon-trip', 'orsadagov-overspeed-cutoff', 'orsadafirst-deadman-cycle', 'ats-speed-codes']) {
  test(name, async () => {
    const { report, trips, header, rows } = drive(name);
    const { page, problems } = await open(report);
    try {
      // The trips: drawn and listed, as many as the summary counts.
      assert.equal(await page.evaluate(() => atsReport.tripMarkers()), trips, 'trip markers');
      assert.equal(await page.locator('#incidents li.trip').count(), trips, 'trips in the list');

      // The cursor over a few frames, among them one under ATS brake (where the returned brake and the driver's
      // differ): each shows the trace's values of its frame.
      const n = await page.evaluate(() => atsReport.data.points.t.length);
      const underBrake = await page.evaluate(() => atsReport.data.points.ats.indexOf(1));
      const frames = [0.1, 0.37, 0.5, 0.83].map((share) => Math.floor(n * share));
      if (underBrake >= 0) frames.push(underBrake + 1);
      for (const i of frames) {
        const shown = await hover(page, i);
        const row = rows.get(shown.time_ms);
        assert.ok(row, `the frame at ${shown.time_ms} ms is in the trace`);
        let compared = 0;
        for (const column of header) {
          if (column === 'events' || column === 'constant_speed' || shown[column] === undefined) continue;
          assert.equal(shown[column], row[column], `${column} at ${shown.time_ms} ms`);
          compared += 1;
        }
        assert.ok(compared >= 10, `compared ${compared} columns`);
        assert.equal(shown.events !== '', row.events !== '', `events at ${shown.time_ms} ms: "${shown.events}" / "${row.events}"`);
      }
      await page.click('#zoom-reset');
      await page.screenshot({ path: path.join(out, `${name}.png`), fullPage: true });

      // A drag over the speed chart zooms into the part dragged over.
      const [min0, max0] = await page.evaluate(() => atsReport.range());
      const box = await page.locator('.uplot .u-over').first().boundingBox();
      await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 5 });
      await page.mouse.up();
      const [min1, max1] = await page.evaluate(() => atsReport.range());
      assert.ok(max1 - min1 < (max0 - min0) * 0.3, `zoomed from ${min0}..${max0} to ${min1}..${max1}`);
      assert.ok(min1 > min0 && max1 < max0);
      await page.click('#zoom-reset');
      assert.deepEqual(await page.evaluate(() => atsReport.range()), [min0, max0]);

      // The axis switch: along the line, over the whole line run.
      await page.click('#axis-location');
      assert.equal(await page.evaluate(() => atsReport.axis()), 'location');
      const [lo, hi] = await page.evaluate(() => atsReport.range());
      const xs = await page.evaluate(() => [Math.min(...atsReport.data.points.x), Math.max(...atsReport.data.points.x)]);
      assert.deepEqual([lo, hi], xs);
      assert.ok(await page.getByText('location (m)').first().isVisible());
      await page.screenshot({ path: path.join(out, `${name}-location.png`), fullPage: true });
      await page.click('#axis-time');
      assert.equal(await page.evaluate(() => atsReport.axis()), 'time');

      // A trip in the list: the view goes to the frames around it, the crosshair and the table to the trip's own
      // frame, which names the trip; the arrow keys step one frame back and forth from there.
      if (trips > 0) {
        await page.click('#incidents li.trip a >> nth=0');
        const trip = await page.evaluate(() => atsReport.data.events.find((e) => e.kind === 'trip'));
        const [a, z] = await page.evaluate(() => atsReport.range());
        assert.ok(a < trip.t && trip.t < z, `the trip at ${trip.t} s is in view ${a}..${z}`);
        const i = await page.evaluate((t) => atsReport.data.points.t.indexOf(t), trip.t);
        await page.waitForFunction((i) => atsReport.shownIndex() === i && atsReport.cursorIndex() === i, i);
        assert.ok((await shownValues(page)).events.split('; ').includes(`trip: ${trip.text}`));
        await page.screenshot({ path: path.join(out, `${name}-trip.png`), fullPage: true });
        await page.keyboard.press('ArrowLeft');
        await page.waitForFunction((i) => atsReport.shownIndex() === i - 1 && atsReport.cursorIndex() === i - 1, i);
        await page.keyboard.press('ArrowRight');
        await page.keyboard.press('ArrowRight');
        await page.waitForFunction((i) => atsReport.shownIndex() === i + 1 && atsReport.cursorIndex() === i + 1, i);
      }
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });
}

const drives = [
  ...['orsadastd-beacon-trip', 'orsadagov-overspeed-cutoff', 'orsadafirst-deadman-cycle', 'ats-speed-codes'],
  ...fs.readdirSync(env('DRIVES')).filter((f) => f.endsWith('.drive')).sort().map((f) => path.join(env('DRIVES'), f)),
];
const sizes = [{ width: 1400, height: 1000 }, { width: 1000, height: 800 }, { width: 700, height: 900 }];
for (const file of drives) {
  test(`${path.basename(file, '.drive')} in every window size`, async () => {
    const { report, trips, why, text } = drive(file);
    const name = path.basename(report, '.html');
    for (const size of sizes) {
      const { page, problems } = await open(report, size);
      const at = `${name} at ${size.width}x${size.height}`;
      try {
        await page.screenshot({ path: path.join(out, `${name}-${size.width}.png`), fullPage: true });

        // Nothing wider than the window: the side panel goes below the charts where both do not fit.
        const { scroll, client } = await page.evaluate(() =>
          ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
        assert.ok(scroll <= client, `${at}: the page is ${scroll} px wide in a window of ${client} px`);
        // A label for every station stop and missed station, however close they come.
        const stations = await page.evaluate(() =>
          atsReport.data.events.filter((e) => e.kind === 'station' || e.kind === 'missed').length);
        assert.equal(await page.evaluate(() => atsReport.stationLabels()), stations, `${at}: station labels`);

        // The summary says why the drive ended early, as the console does.
        const shownWhy = await page.evaluate(() => document.getElementById('why')?.textContent ?? null);
        assert.equal(shownWhy, why === undefined ? null : `why: ${why}`, `${at}: the reason`);

        // The list of trips, resets and stations says "none" where it is empty, and only there.
        const listed = await page.locator('#incidents li').count();
        assert.equal(await page.locator('#incidents').isVisible(), listed > 0, `${at}: the list`);
        assert.equal(await page.locator('#no-incidents').isVisible(), listed === 0, `${at}: "none"`);
        if (listed === 0) {
          assert.equal(await page.evaluate(() => document.getElementById('no-incidents')?.textContent), 'none', at);
        }

        // The drive's `plot` lines, where it has any, are the rows, named as the drive names them.
        const plotLines = [...text.matchAll(/^plot\b.*\bname=(\S+)/gm)].map((m) => m[1]);
        if (plotLines.length > 0) assert.deepEqual(await page.evaluate(() => atsReport.rowNames()), plotLines, at);

        // A trip's frame names the trip among its events, each event once.
        if (size.width === sizes[0].width) {
          const tripsAt = await page.evaluate(() => atsReport.data.events.filter((e) => e.kind === 'trip').map((e) =>
            ({ text: e.text, i: atsReport.data.points.t.indexOf(e.t) })));
          assert.equal(tripsAt.length, trips);
          for (const trip of tripsAt) {
            assert.ok(trip.i >= 0, `${at}: the trip at "${trip.text}" has a point`);
            const events = (await hover(page, trip.i)).events.split('; ');
            assert.ok(events.includes(`trip: ${trip.text}`), `${at}: "${events.join('; ')}" names the trip`);
            assert.equal(new Set(events).size, events.length, `${at}: "${events.join('; ')}" repeats an event`);
          }
        }
        // A click on each trip in the list puts the crosshair and the table on that trip's frame, in every size;
        // at a narrow width the frame table stays in view with the charts.
        const tripIndices = await page.evaluate(() => atsReport.data.events.filter((e) => e.kind === 'trip')
          .map((e) => atsReport.data.points.t.indexOf(e.t)));
        for (let k = 0; k < Math.min(tripIndices.length, 20); k += 1) {
          await page.click(`#incidents li.trip a >> nth=${k}`);
          await page.waitForFunction((i) => atsReport.shownIndex() === i && atsReport.cursorIndex() === i, tripIndices[k]);
          const box = await page.locator('#values').boundingBox();
          const viewport = page.viewportSize();
          assert.ok(box && box.y >= 0 && box.y < viewport.height, `${at}: the frame table is in view (top at ${box?.y})`);
        }
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    }
  });
}

// A long drive with 1500 trips (a stop-signal check every 150 m; the driver stops, resets and drives on): the cap on
// repeated events cuts keys and beacons near the end, but the report lists and marks every trip and every reset,
// says what was cut from where, and so does the plot, which draws every trip's triangle.
test('a drive with 1500 trips: every trip listed and marked in the report and the plot, the cut said', async () => {
  const lines = ['plugin orsadastd', 'step 1/20', 'limit time=200000', 'start mode=0 doors=closed',
    'train brakeNotches=8 powerNotches=5 cars=6', 'line length=226000', 'target at=0 speed=30',
    'driver reaction=0.6 braking=0.7 onAtsBrake=stop', 'at time=0 KeyDown 0', 'reset SetBrake emergency',
    'reset KeyDown 4', 'reset KeyUp 4', 'reset KeyDown 3', 'reset KeyUp 3'];
  for (let i = 0; i < 1500; i += 1) lines.push(`beacon at=${100 + 150 * i} type=9 signal=0 value=0`);
  const file = path.join(out, 'many-trips.drive');
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
  const report = path.join(out, 'many-trips.html');
  const plot = path.join(out, 'many-trips.svg');
  const summary = execFileSync(env('ATSHOST'), ['drive', path.join(env('PLUGINS'), 'orsadastd.so'), file,
    '--report', report, '--plot', plot], { encoding: 'utf8' });
  assert.match(summary, /^trips: 1500$/m);
  assert.match(summary, /^resets: 1500$/m);
  const svg = fs.readFileSync(plot, 'utf8');
  // Every trip's triangle (the legend has one more).
  assert.equal(svg.match(/l-6 -11 h12 z" fill="#e53935"/g).length, 1500 + 1);
  assert.match(svg, /key, door, handle and beacon events from [\d.]+ s on not drawn \(every trip, reset and station is\)/);
  const { page, problems } = await open(report, { width: 1400, height: 1000 });
  try {
    assert.equal(await page.evaluate(() => atsReport.tripMarkers()), 1500);
    assert.equal(await page.locator('#incidents li.trip').count(), 1500);
    assert.equal(await page.locator('#incidents li.reset').count(), 1500);
    assert.match(await page.locator('#cut').textContent(), /key, door, handle and beacon events from [\d.]+ s on are not shown/);
    // The last trip, past the cut, lands on its own frame.
    await page.click('#incidents li.trip a >> nth=1499');
    const last = await page.evaluate(() => atsReport.data.events.filter((e) => e.kind === 'trip').at(-1));
    const i = await page.evaluate((t) => atsReport.data.points.t.indexOf(t), last.t);
    await page.waitForFunction((i) => atsReport.shownIndex() === i && atsReport.cursorIndex() === i, i);
    await page.screenshot({ path: path.join(out, 'many-trips-last.png') });
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// `atshost run SCRIPT --report --plot`: a drive locked into a script, replayed, draws the same trips as the drive.
test('run --report and --plot draw a script as a drive is drawn', async () => {
  const plugin = path.join(env('PLUGINS'), 'orsadastd.so');
  const script = path.join(out, 'locked.script');
  const report = path.join(out, 'locked.html');
  const plot = path.join(out, 'locked.svg');
  execFileSync(env('ATSHOST'), ['lock', plugin, path.join(env('EXAMPLES'), 'orsadastd-beacon-trip.drive'), '-o', script]);
  const said = execFileSync(env('ATSHOST'), ['run', plugin, script, '--report', report, '--plot', plot], { encoding: 'utf8' });
  assert.match(said, /every expectation held/);
  assert.match(fs.readFileSync(plot, 'utf8'), /trip: speed check 65 km\/h/);
  const { page, problems } = await open(report, { width: 1400, height: 1000 });
  try {
    assert.equal(await page.evaluate(() => atsReport.tripMarkers()), 1);
    assert.equal(await page.locator('#incidents li.trip').count(), 1);
    assert.match(await page.locator('h1').textContent(), /^orsadastd on locked\.script$/);
    await page.screenshot({ path: path.join(out, 'locked-1400.png'), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
