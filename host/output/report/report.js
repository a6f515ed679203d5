// The report page of one drive: reads the drive's record from the page (#drive-data) and draws it with uPlot,
// which atshost inlines before this script. Nothing is fetched: the page works from disk.
(() => {
  'use strict';
  const data = JSON.parse(document.getElementById('drive-data').textContent);
  const P = data.points;
  const n = P.t.length;
  const soundNames = { '-10000': 'SoundStop', 0: 'SoundLoop', 1: 'SoundOnce', 2: 'SoundContinue' };
  const colours = {
    speed: '#1565c0', limit: '#6a1b9a', brake: '#c62828', driverBrake: '#ff8f00', power: '#2e7d32', driverPower: '#9ccc65',
    trip: '#e53935', beacon: '#00838f', station: '#5d4037', key: '#37474f', door: '#8d6e63', reset: '#d81b60',
    lamp: '#ef6c00', sound: '#3949ab',
  };

  // Every column's value at every point: the last change at or before the point's time (every change of a slot
  // is a point of its own, so these are the frames' values as the trace has them).
  for (const c of data.columns) {
    const at = new Array(n);
    let j = 0;
    for (let i = 0; i < n; i++) {
      while (j + 1 < c.t.length && c.t[j + 1] <= P.t[i]) j++;
      at[i] = c.v[j];
    }
    c.atPoint = at;
  }
  // The events of each point's frame.
  const eventsAt = new Map();
  for (const e of data.events) {
    if (!eventsAt.has(e.t)) eventsAt.set(e.t, []);
    eventsAt.get(e.t).push(e);
  }
  const speed = P.v.map((v) => Math.abs(v));
  // The rows of lamps and sounds: the ones the record marks, which are the drive's `plot` lines when it has any
  // (named as the drive names them), else the profile's lamps and sounds (named by their trace columns).
  const rows = data.columns.filter((c) => c.row);
  const rowName = (c) => (data.plotLines ? c.label : c.name);
  // A trip's text is its cause; the frame's events and the list say that it was a trip (once, should the record's
  // text already begin with it).
  const eventText = (e) => (e.kind === 'trip' && !e.text.startsWith('trip: ') ? `trip: ${e.text}` : e.text);

  let axis = data.byTime ? 'time' : 'location';
  const xsOf = (a) => (a === 'time' ? P.t : P.x);
  const eventAxis = (e) => (axis === 'time' ? e.t : e.x);
  const changeAxis = (c, i) => (axis === 'time' ? c.t[i] : c.x[i]);
  const unit = () => (axis === 'time' ? 's' : 'm');

  const el = (tag, attrs = {}, text) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  };

  // --- The page ----------------------------------------------------------------------------------------------------
  const s = data.summary;
  const header = el('header');
  header.append(el('h1', {}, data.title));
  header.append(el('p', { id: 'summary' },
    `${s.distance.toFixed(0)} m in ${s.time.toFixed(1)} s, top speed ${s.topSpeed.toFixed(1)} km/h · ` +
    `${s.trips} trip${s.trips === 1 ? '' : 's'} · ${s.atsBrakeTime.toFixed(1)} s under ATS brake · ` +
    `${s.stations} station stop${s.stations === 1 ? '' : 's'}, ${s.missed} missed · ` +
    `${s.resets} reset${s.resets === 1 ? '' : 's'} · ended: ${s.end}`));
  if (s.why) header.append(el('p', { id: 'why' }, `why: ${s.why}`));
  const controls = el('div', { id: 'controls' });
  const timeButton = el('button', { id: 'axis-time', type: 'button' }, 'time axis');
  const locationButton = el('button', { id: 'axis-location', type: 'button' }, 'location axis');
  const wholeButton = el('button', { id: 'zoom-reset', type: 'button' }, 'whole drive');
  const leftButton = el('button', { id: 'pan-left', type: 'button', title: 'pan left' }, '◀');
  const rightButton = el('button', { id: 'pan-right', type: 'button', title: 'pan right' }, '▶');
  controls.append(timeButton, locationButton, leftButton, rightButton, wholeButton,
    el('span', { class: 'hint' }, 'drag to zoom · wheel to zoom · shift+wheel or ◀ ▶ to pan · ← → step one frame · click a trip, reset or station to go there'));
  header.append(controls);
  // What the record left out, and from where: the cap is on repeated events only, every trip, reset and station
  // is kept. The charts draw a line where the cut begins.
  const cutAt = () => (data.dropped.cutT === undefined ? undefined : axis === 'time' ? data.dropped.cutT : data.dropped.cutX);
  const cutText = () => {
    const where = data.dropped.cutT === undefined ? ''
      : ` from ${axis === 'time' ? `${data.dropped.cutT.toFixed(1)} s` : `${data.dropped.cutX.toFixed(0)} m`} on`;
    return `${data.dropped.changes} slot changes and ${data.dropped.events} key, door, handle and beacon events${where} ` +
      'are not shown (every trip, reset and station is)';
  };
  const cutNote = el('p', { class: 'warning', id: 'cut' });
  if (data.dropped.events || data.dropped.changes) {
    cutNote.textContent = cutText();
    header.append(cutNote);
  }
  document.body.append(header);
  const main = el('main');
  const charts = el('section', { id: 'charts' });
  const side = el('aside');
  main.append(charts, side);
  document.body.append(main);

  // --- Charts ------------------------------------------------------------------------------------------------------
  // The charts take what the side panel leaves them; where that would be under 500 px the side panel goes below
  // them (main wraps) and they take the whole width.
  const width = () => {
    const room = main.clientWidth;
    const beside = room - 408;
    return beside >= 500 ? Math.min(1300, beside) : Math.max(200, room);
  };
  const stepped = uPlot.paths.stepped({ align: 1 });
  const plots = [];
  let syncing = false;
  const extent = () => {
    const xs = xsOf(axis);
    let lo = Infinity;
    let hi = -Infinity;
    for (const v of xs) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    return hi > lo ? [lo, hi] : [lo, lo + 1];
  };

  const common = (height, extra) => ({
    width: width(),
    height,
    scales: { x: { time: false } },
    legend: { show: true, live: false },
    // The crosshair sits on a frame (the point nearest the mouse), the one the frame table shows.
    cursor: { sync: { key: 'drive', setSeries: false }, drag: { x: true, y: false, setScale: true }, points: { show: false },
      move: (u, left, top) => {
        const i = u.posToIdx(left);
        return [i === null || i === undefined ? left : u.valToPos(u.data[0][i], 'x'), top];
      } },
    hooks: {
      setScale: [(u, key) => {
        if (key !== 'x' || syncing) return;
        syncing = true;
        for (const other of plots) {
          if (other !== u) other.setScale('x', { min: u.scales.x.min, max: u.scales.x.max });
        }
        syncing = false;
      }],
      ...extra,
    },
  });

  const xAxis = (label) => ({ label, labelSize: 18, size: 36 });
  // The same width of y axis on every chart, so that their x axes line up (the rows chart names its rows there).
  const yAxisSize = 170;

  // Speed, the supervised limit, beacons with their limits, stations and trips.
  let tripMarkers = 0;
  let stationLabels = 0;
  const stationLanes = 3;
  const stationText = [];
  const drawMarkers = (u) => {
    stationText.length = 0;
    const ctx = u.ctx;
    const px = (v) => u.valToPos(v, 'x', true);
    const top = u.bbox.top;
    const bottom = u.bbox.top + u.bbox.height;
    ctx.save();
    ctx.beginPath();
    ctx.rect(u.bbox.left, top, u.bbox.width, u.bbox.height);
    ctx.clip();
    const ratio = devicePixelRatio;
    ctx.font = `${11 * ratio}px sans-serif`;
    ctx.textAlign = 'left';  // uPlot leaves the alignment of its axis labels
    ctx.textBaseline = 'alphabetic';
    // Stretches under ATS brake.
    ctx.fillStyle = 'rgba(229, 57, 53, 0.13)';
    const xs = xsOf(axis);
    for (let i = 0; i < n; i++) {
      if (!P.ats[i]) continue;
      let j = i;
      while (j + 1 < n && P.ats[j + 1]) j++;
      const end = j + 1 < n ? xs[j + 1] : xs[j];
      const a = px(Math.min(xs[i], end));
      const z = px(Math.max(xs[i], end));
      ctx.fillRect(a, top, Math.max(1, z - a), bottom - top);
      i = j;
    }
    // Station labels in lanes above the chart (so that no line of the chart crosses them): each in the first lane
    // where it clears the one before, beginning at its line, or ending there where it would run past the right edge.
    const laneEnds = [];
    stationLabels = 0;
    const right = u.bbox.left + u.bbox.width;
    tripMarkers = 0;
    const beaconEnds = [];  // beacon labels in two lanes under the top
    const cut = cutAt();
    if (cut !== undefined) {
      ctx.strokeStyle = '#b71c1c';
      ctx.setLineDash([2 * ratio, 4 * ratio]);
      ctx.beginPath();
      ctx.moveTo(px(cut), top);
      ctx.lineTo(px(cut), bottom);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    for (const e of data.events) {
      const x = px(eventAxis(e));
      if (e.kind === 'beacon' || e.kind === 'station' || e.kind === 'missed') {
        ctx.strokeStyle = e.kind === 'beacon' ? colours.beacon : colours.station;
        ctx.globalAlpha = e.kind === 'beacon' ? 0.5 : 0.9;
        ctx.lineWidth = (e.kind === 'beacon' ? 1 : 2) * ratio;
        ctx.setLineDash(e.kind === 'beacon' ? [3 * ratio, 3 * ratio] : []);
        ctx.beginPath();
        ctx.moveTo(x, top);
        ctx.lineTo(x, bottom);
        ctx.stroke();
        ctx.setLineDash([]);
        ctx.globalAlpha = 1;
        if (e.kind === 'beacon' && e.limit !== undefined) {
          const y = u.valToPos(e.limit, 'y', true);
          ctx.fillStyle = colours.beacon;
          ctx.fillRect(x - 7 * ratio, y - 1.5 * ratio, 14 * ratio, 3 * ratio);
        }
        if (e.kind === 'beacon') {
          // The beacon's name and limit beside its line, where it clears the label before.
          const w = ctx.measureText(e.text).width;
          const a = x + 3 * ratio;
          const lane = [0, 1].find((k) => beaconEnds[k] === undefined || a > beaconEnds[k] + 6 * ratio);
          if (lane !== undefined && a + w <= right) {
            ctx.fillStyle = colours.beacon;
            ctx.fillText(e.text, a, bottom - (6 + 13 * lane) * ratio);
            beaconEnds[lane] = a + w;
          }
        } else {
          const w = ctx.measureText(e.text).width;
          const a = x + 3 * ratio + w <= right ? x + 3 * ratio : x - 3 * ratio - w;
          let lane = 0;
          while (lane < stationLanes && laneEnds[lane] !== undefined && a < laneEnds[lane] + 6 * ratio) lane++;
          if (lane < stationLanes) {
            stationText.push([e.text, a, top - (4 + 13 * lane) * ratio]);
            laneEnds[lane] = a + w;
            stationLabels += 1;
          }
        }
      }
    }
    // Trips: each cause beside its marker, where it clears the label before and the next marker; the causes with a
    // white halo over the lines, the markers over everything.
    const trips = data.events.filter((e) => e.kind === 'trip').map((e) => [e, px(eventAxis(e)), u.valToPos(e.v, 'y', true)]);
    let tripEnd = -Infinity;
    ctx.lineWidth = 3 * ratio;
    ctx.strokeStyle = 'white';
    ctx.fillStyle = '#b71c1c';
    trips.forEach(([e, x, y], k) => {
      const text = eventText(e);
      const w = ctx.measureText(text).width;
      const next = k + 1 < trips.length ? trips[k + 1][1] - 7 * ratio : right;
      if (x + 8 * ratio > tripEnd && x + 8 * ratio + w <= Math.min(right, next)) {
        ctx.strokeText(text, x + 8 * ratio, y - 8 * ratio);
        ctx.fillText(text, x + 8 * ratio, y - 8 * ratio);
        tripEnd = x + 8 * ratio + w + 6 * ratio;
      }
    });
    ctx.lineWidth = ratio;
    for (const [, x, y] of trips) {
      ctx.fillStyle = colours.trip;
      ctx.strokeStyle = '#b71c1c';
      ctx.beginPath();
      ctx.moveTo(x, y - 3 * ratio);
      ctx.lineTo(x - 6 * ratio, y - 14 * ratio);
      ctx.lineTo(x + 6 * ratio, y - 14 * ratio);
      ctx.closePath();
      ctx.fill();
      ctx.stroke();
      tripMarkers += 1;
    }
    ctx.restore();
    // The station labels, above the clipped chart.
    ctx.save();
    ctx.font = `${11 * ratio}px sans-serif`;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = colours.station;
    for (const [text, a, y] of stationText) ctx.fillText(text, a, y);
    ctx.restore();
  };

  const speedSeries = [
    {},
    { label: 'speed km/h', stroke: colours.speed, width: 2 },
  ];
  const speedData = () => {
    const d = [xsOf(axis), speed];
    if (data.hasLimit) d.push(P.limit);
    return d;
  };
  if (data.hasLimit) {
    speedSeries.push({ label: 'supervised limit as the panel shows it', stroke: colours.limit, width: 1.5,
                       paths: stepped });
  }
  const speedPlot = new uPlot({
    ...common(300, { draw: [drawMarkers] }),
    padding: [14 + 13 * stationLanes, 12, 0, 0],
    series: speedSeries,
    axes: [xAxis('time (s)'), { label: 'speed (km/h)', labelSize: 18, size: yAxisSize }],
  }, speedData(), charts);
  plots.push(speedPlot);
  // What the markers mean, as the plot's legend says.
  const legend = el('div', { id: 'markers' });
  const swatch = (cls, text, colour) => {
    const item = el('span', { class: 'marker' });
    const mark = el('span', { class: `swatch ${cls}` });
    if (colour) mark.style.setProperty('--c', colour);
    item.append(mark, document.createTextNode(text));
    legend.append(item);
  };
  swatch('bar', "beacon, its check's limit", colours.beacon);
  swatch('triangle', 'trip and its cause', colours.trip);
  swatch('shade', 'under ATS brake', colours.trip);
  swatch('line', 'station stop', colours.station);
  swatch('tick', 'key', colours.key);
  swatch('tick', 'doors', colours.door);
  swatch('tick', 'reset', colours.reset);
  if (data.dropped.cutT !== undefined) swatch('cut', 'repeated events cut from here', '#b71c1c');
  charts.append(legend);

  // The notches: returned brake, the driver's brake handle, returned power.
  const notchData = () => [xsOf(axis), P.brake, P.driverBrake, P.power, P.driverPower];
  // The emergency notch (one past the brake notches) as a line, named.
  const drawEmergency = (u) => {
    const ctx = u.ctx;
    const ratio = devicePixelRatio;
    const y = u.valToPos(data.brakeNotches + 1, 'y', true);
    ctx.textBaseline = 'alphabetic';
    ctx.save();
    ctx.strokeStyle = colours.brake;
    ctx.globalAlpha = 0.6;
    ctx.setLineDash([2 * ratio, 3 * ratio]);
    ctx.beginPath();
    ctx.moveTo(u.bbox.left, y);
    ctx.lineTo(u.bbox.left + u.bbox.width, y);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.font = `${10 * ratio}px sans-serif`;
    ctx.fillStyle = colours.brake;
    ctx.textAlign = 'right';
    ctx.fillText('emergency', u.bbox.left + u.bbox.width - 4 * ratio, y - 3 * ratio);
    ctx.restore();
  };
  const notchPlot = new uPlot({
    ...common(170, { draw: [drawEmergency] }),
    series: [
      {},
      { label: 'brake returned', stroke: colours.brake, width: 1.5, paths: stepped },
      { label: "driver's brake handle", stroke: colours.driverBrake, width: 1.5, dash: [5, 3], paths: stepped },
      { label: 'power returned', stroke: colours.power, width: 1.5, paths: stepped },
      { label: "driver's power handle", stroke: colours.driverPower, width: 1.5, dash: [5, 3], paths: stepped },
    ],
    scales: { x: { time: false }, y: { range: [0, Math.max(data.brakeNotches + 1, data.powerNotches) + 0.5] } },
    axes: [xAxis('time (s)'), { label: 'notch', labelSize: 18, size: yAxisSize }],
  }, notchData(), charts);
  plots.push(notchPlot);

  // The rows of lamps and sounds, and the keys, doors and resets above them.
  const drawRows = (u) => {
    const ctx = u.ctx;
    const ratio = devicePixelRatio;
    const px = (v) => u.valToPos(v, 'x', true);
    const end = extent()[1];
    ctx.save();
    ctx.font = `${10 * ratio}px sans-serif`;
    ctx.textAlign = 'right';
    const rowY = (k) => u.valToPos(rows.length - k - 0.5, 'y', true);
    rows.forEach((c, k) => {
      const y = rowY(k);
      ctx.fillStyle = '#f0f0f0';
      ctx.fillRect(u.bbox.left, y - 5 * ratio, u.bbox.width, 10 * ratio);
      ctx.fillStyle = c.kind === 'sound' ? colours.sound : colours.lamp;
      ctx.fillText(rowName(c), u.bbox.left - 6 * ratio, y + 3 * ratio);
    });
    ctx.beginPath();
    ctx.rect(u.bbox.left, u.bbox.top, u.bbox.width, u.bbox.height);
    ctx.clip();
    rows.forEach((c, k) => {
      const y = rowY(k);
      const sound = c.kind === 'sound';
      ctx.fillStyle = sound ? colours.sound : colours.lamp;
      for (let i = 0; i < c.t.length; i++) {
        const a = px(changeAxis(c, i));
        const z = px(i + 1 < c.t.length ? changeAxis(c, i + 1) : end);
        const v = c.v[i];
        if (sound) {
          if (v === -10000) continue;
          if (v === 1) {
            ctx.beginPath();
            ctx.arc(a, y, 3.5 * ratio, 0, 2 * Math.PI);
            ctx.fill();
            continue;
          }
          const h = v === 0 ? 10 : 4;
          ctx.globalAlpha = v === 0 ? 1 : 0.5;
          ctx.fillRect(a, y - (h / 2) * ratio, Math.max(ratio, z - a), h * ratio);
          ctx.globalAlpha = 1;
        } else if (v !== 0) {
          ctx.fillRect(a, y - 5 * ratio, Math.max(ratio, z - a), 10 * ratio);
        }
      }
    });
    // Keys, doors, resets as ticks along the top, each named where its name clears the one before.
    let tickEnd = -Infinity;
    ctx.restore();
    ctx.save();
    ctx.font = `${10 * ratio}px sans-serif`;
    ctx.beginPath();
    ctx.rect(u.bbox.left, u.bbox.top - 16 * ratio, u.bbox.width, 16 * ratio);
    ctx.clip();
    const tickTop = u.bbox.top - 14 * ratio;
    ctx.textBaseline = 'alphabetic';
    for (const e of data.events) {
      if (e.kind !== 'key' && e.kind !== 'door' && e.kind !== 'reset') continue;
      const x = px(eventAxis(e));
      ctx.strokeStyle = colours[e.kind];
      ctx.lineWidth = 1.5 * ratio;
      ctx.beginPath();
      ctx.moveTo(x, tickTop);
      ctx.lineTo(x, tickTop + 12 * ratio);
      ctx.stroke();
      ctx.textAlign = 'left';
      const w = ctx.measureText(e.text).width;
      if (x + 3 * ratio > tickEnd && x + 3 * ratio + w <= u.bbox.left + u.bbox.width) {
        ctx.fillStyle = colours[e.kind];
        ctx.fillText(e.text, x + 3 * ratio, tickTop + 10 * ratio);
        tickEnd = x + 3 * ratio + w + 6 * ratio;
      }
    }
    ctx.restore();
  };
  const rowsData = () => [xsOf(axis), new Array(n).fill(null)];
  // The axis label fits the rows' height: "lamps" where there is no sound row (the `plot` lines are all lamps).
  const rowsLabel = rows.some((c) => c.kind === 'sound') ? 'lamps and sounds' : 'lamps';
  const rowsPlot = new uPlot({
    // Room for the axis label also where there are only a few rows.
    ...common(Math.max(146, 18 * rows.length + 66), { draw: [drawRows] }),
    padding: [18, 12, 0, 0],
    series: [{}, { label: rowsLabel, show: false }],
    legend: { show: false },
    scales: { x: { time: false }, y: { range: [0, Math.max(1, rows.length)] } },
    axes: [xAxis('time (s)'), { show: true, size: yAxisSize, label: rowsLabel, labelSize: 18, values: () => [], ticks: { show: false }, grid: { show: false } }],
  }, rowsData(), charts);
  plots.push(rowsPlot);

  // --- The cursor's frame ------------------------------------------------------------------------------------------
  const values = el('table', { id: 'values' });
  side.append(el('h2', {}, 'frame under the cursor'), values);
  const incidents = el('ol', { id: 'incidents' });
  const noIncidents = el('p', { id: 'no-incidents' }, 'none');
  side.append(el('h2', {}, 'trips, resets and stations'), incidents, noIncidents);

  const row = (name, label, value, raw) => {
    const tr = el('tr', { 'data-name': name, 'data-value': String(raw ?? value) });
    tr.append(el('th', { title: name }, label), el('td', {}, String(value)));
    return tr;
  };
  let shown = -1;
  const show = (i) => {
    if (i === null || i === undefined || i < 0 || i >= n || i === shown) return;
    shown = i;
    const trs = [
      row('time_ms', 'time (ms)', P.time[i]),
      row('location_m', 'location (m)', P.x[i].toFixed(3)),
      row('speed_kmh', 'speed (km/h)', P.v[i].toFixed(3)),
      row('driver_brake', "driver's brake", P.driverBrake[i]),
      row('driver_power', "driver's power", P.driverPower[i]),
      row('driver_reverser', "driver's reverser", P.driverReverser[i]),
      row('brake', 'brake returned', P.brake[i]),
      row('power', 'power returned', P.power[i]),
      row('reverser', 'reverser returned', P.reverser[i]),
    ];
    if (data.hasLimit) trs.push(row('limit', 'supervised limit', P.limit[i] === null ? '—' : P.limit[i]));
    for (const c of data.columns) {
      const v = c.atPoint[i];
      const text = c.sound && soundNames[v] !== undefined ? `${v} (${soundNames[v]})` : v;
      const tr = row(c.name, c.name, text, v);
      tr.title = c.label;
      if ((c.kind === 'lamp' && v !== 0) || (c.sound && v !== -10000)) tr.classList.add('on');
      trs.push(tr);
    }
    const here = (eventsAt.get(P.t[i]) || []).map(eventText).join('; ');
    trs.push(row('events', 'events', here || '—', here));
    values.replaceChildren(...trs);
  };
  // The cursor moves on every chart together (uPlot's sync); the frame shown is the one under the mouse, where the
  // crosshair sits (cursor.move puts it on that frame).
  for (const u of plots) {
    u.over.addEventListener('mousemove', () => requestAnimationFrame(() => show(u.cursor.idx)));
  }
  show(0);
  // Puts the crosshair and the table on point i. uPlot applies a new scale once the current task is done, so the
  // crosshair is placed after that, at the point's place on the new scale.
  const land = (i) => {
    if (i < 0 || i >= n) return;
    shown = -1;
    show(i);
    requestAnimationFrame(() => {
      const [lo, hi] = range();
      const at = xsOf(axis)[i];
      if (at < lo || at > hi) {
        const half = (hi - lo) / 2;
        zoom(at - half, at + half);
        requestAnimationFrame(() => land(i));
        return;
      }
      speedPlot.setCursor({ left: speedPlot.valToPos(at, 'x'), top: 20 });
      shown = -1;
      show(i);
    });
  };
  // The arrow keys step one point (the record's frames) back and forth.
  document.addEventListener('keydown', (ev) => {
    if (ev.key !== 'ArrowLeft' && ev.key !== 'ArrowRight') return;
    ev.preventDefault();
    land(Math.max(0, Math.min(n - 1, (shown < 0 ? 0 : shown) + (ev.key === 'ArrowRight' ? 1 : -1))));
  });

  // --- Zoom, pan, axis ---------------------------------------------------------------------------------------------
  const zoom = (min, max) => {
    const [lo, hi] = extent();
    const span = Math.min(hi - lo, Math.max(max - min, 1e-3));
    let a = Math.max(lo, Math.min(min, hi - span));
    plots[0].setScale('x', { min: a, max: a + span });
  };
  const range = () => [plots[0].scales.x.min, plots[0].scales.x.max];
  wholeButton.onclick = () => zoom(...extent());
  const pan = (share) => {
    const [a, z] = range();
    zoom(a + (z - a) * share, z + (z - a) * share);
  };
  leftButton.onclick = () => pan(-0.25);
  rightButton.onclick = () => pan(0.25);
  for (const u of plots) {
    u.over.addEventListener('wheel', (ev) => {
      ev.preventDefault();
      const [a, z] = range();
      if (ev.shiftKey || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) {
        pan((ev.shiftKey ? ev.deltaY : ev.deltaX) > 0 ? 0.1 : -0.1);
        return;
      }
      const at = u.posToVal(ev.offsetX, 'x');
      const f = ev.deltaY > 0 ? 1.25 : 0.8;
      zoom(at - (at - a) * f, at + (z - at) * f);
    }, { passive: false });
  }
  const setAxis = (a) => {
    if (a === axis) return;
    const [lo, hi] = extent();
    const [min, max] = range();
    // Keep the frames in view: the new range spans the same points.
    const xs = xsOf(axis);
    let first = 0;
    while (first < n - 1 && xs[first] < min) first++;
    let last = n - 1;
    while (last > 0 && xs[last] > max) last--;
    const whole = min <= lo && max >= hi;
    axis = a;
    const label = a === 'time' ? 'time (s)' : 'location (m)';
    for (const u of plots) u.axes[0].label = label;
    speedPlot.setData(speedData(), false);
    notchPlot.setData(notchData(), false);
    rowsPlot.setData(rowsData(), false);
    const nx = xsOf(axis);
    if (whole || last <= first) zoom(...extent());
    else zoom(Math.min(nx[first], nx[last]), Math.max(nx[first], nx[last]));
    for (const u of plots) u.redraw(false, true);
    timeButton.classList.toggle('active', a === 'time');
    locationButton.classList.toggle('active', a === 'location');
    renderIncidents();
  };
  timeButton.onclick = () => setAxis('time');
  locationButton.onclick = () => setAxis('location');
  timeButton.classList.toggle('active', axis === 'time');
  locationButton.classList.toggle('active', axis === 'location');
  for (const u of plots) u.axes[0].label = axis === 'time' ? 'time (s)' : 'location (m)';

  // The point of an event's own frame (the first at or after its time; the record keeps a point at each frame
  // where a handle, the ATS brake or the limit changed, which a trip does).
  const pointOf = (e) => {
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (P.t[mid] < e.t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const goTo = (e) => {
    const before = axis === 'time' ? 20 : 400;
    const after = axis === 'time' ? 8 : 150;
    const at = eventAxis(e);
    zoom(at - before, at + after);
    land(pointOf(e));
  };
  const renderIncidents = () => {
    const items = [];
    data.events.forEach((e) => {
      if (!['trip', 'reset', 'station', 'missed'].includes(e.kind)) return;
      const where = axis === 'time' ? `${e.t.toFixed(1)} s` : `${e.x.toFixed(0)} m`;
      const text = e.kind === 'station' ? `station ${e.text}` : eventText(e);
      const li = el('li', { class: `incident ${e.kind}` });
      const a = el('a', { href: '#' }, `${where} — ${text}`);
      a.onclick = (ev) => {
        ev.preventDefault();
        goTo(e);
      };
      li.append(a);
      items.push(li);
    });
    incidents.replaceChildren(...items);
    incidents.hidden = items.length === 0;
    noIncidents.hidden = items.length > 0;
  };
  renderIncidents();

  // The charts follow the room they have: a resized window, and a scroll bar that comes or goes.
  new ResizeObserver(() => {
    const w = width();
    for (const u of plots) {
      if (u.width !== w) u.setSize({ width: w, height: u.height });
    }
  }).observe(main);

  // For the tests and for whoever scripts the page.
  window.atsReport = {
    data,
    plots,
    axis: () => axis,
    range,
    extent,
    zoom,
    setAxis,
    tripMarkers: () => tripMarkers,
    stationLabels: () => stationLabels,
    rowNames: () => rows.map(rowName),
    // The page coordinates of point i on the speed chart.
    pixelOf: (i) => {
      const r = speedPlot.over.getBoundingClientRect();
      return { x: r.left + speedPlot.valToPos(xsOf(axis)[i], 'x'), y: r.top + r.height / 2 };
    },
    shownIndex: () => shown,
    // The point the crosshair sits on (uPlot's cursor index).
    cursorIndex: () => speedPlot.cursor.idx,
    land,
  };
})();
