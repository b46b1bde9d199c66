'use strict';
// The team's own kart at the top of the live page: the driver in, the stint clock against its
// limit, the next stop due, the stops, each driver's total, the running lap, the last lap and
// the gaps, and its laps; the stint panel's warnings as a banner (and a vibration where the
// phone allows). The server gives the figures at the journal's latest reading (ownKart.stint.at);
// the page runs the clocks on from there with the timing program's clock, and turns each warning
// on and off at the readings the server named for it. Also the theme switch.

const dayHundredths = 8640000;
const lapsInView = 10;

// Whole seconds of a duration as m:ss, or h:mm:ss from an hour on; cut, never rounded.
function durationText(h) {
  if (h === null || h === undefined) return '\u2013';
  const sign = h < 0 ? '-' : '';
  const s = Math.floor(Math.abs(h) / 100);
  const hours = Math.floor(s / 3600), minutes = Math.floor((s % 3600) / 60), seconds = s % 60;
  const ss = String(seconds).padStart(2, '0');
  return sign + (hours > 0 ? hours + ':' + String(minutes).padStart(2, '0') : minutes) + ':' + ss;
}

// A duration rounded up to whole seconds, as the screen counts a time left or a rule missed.
function durationUpText(h) {
  return durationText(Math.ceil(h / 100) * 100);
}

// A clock reading as the time of day, hh:mm:ss.
function timeOfDay(reading) {
  const s = Math.floor((((reading % dayHundredths) + dayHundredths) % dayHundredths) / 100);
  const two = (n) => String(n).padStart(2, '0');
  return two(Math.floor(s / 3600)) + ':' + two(Math.floor((s % 3600) / 60)) + ':' + two(s % 60);
}

function driverName(own, driver) {
  const names = own.rules ? own.rules.drivers : [];
  return driver >= 1 && driver <= names.length ? names[driver - 1] : (driver ? 'Driver ' + driver : '');
}

// The elements of the own kart's card that the clock moves, and what they are drawn from.
let ownShown = null;

function field(parent, label, className) {
  const d = el('div', className || '');
  const value = el('span', 'figure');
  d.append(el('span', 'label', label), value);
  parent.append(d);
  return value;
}

// The driver of the stint a lap ended in: the latest stint begun before its crossing.
function lapDriver(own, lap) {
  let driver = 0;
  for (const s of own.stints) if (s.start < lap.crossing) driver = s.driver;
  return driverName(own, driver);
}

function lapRow(lap, own) {
  const tr = el('tr', lap.status === 'not counting' ? 'not-counting' : '');
  tr.append(el('td', '', String(lap.lap)), el('td', '', lapText(lap.time)),
            el('td', '', lap.split === undefined ? '' : gapText(lap.split)));
  if (own.stints.length) tr.append(el('td', '', lapDriver(own, lap)));
  tr.append(el('td', '', lap.status === 'pressed' ? '' : lap.status));
  return tr;
}

function lapTable(laps, bestLap, own) {
  const table = el('table', 'laps');
  const head = el('tr');
  for (const h of ['Lap', 'Time', 'Gap ahead', ...(own.stints.length ? ['Driver'] : []), ''])
    head.append(el('th', '', h));
  table.append(head);
  for (const lap of laps) {
    const row = lapRow(lap, own);
    if (lap.lap === bestLap) row.classList.add('best');
    table.append(row);
  }
  return table;
}

// The own kart's card: its stint panel, its running and last lap, the gaps and its laps.
function ownCard(kart, session) {
  const own = session.ownKart;
  const card = el('article', 'kart own');
  card.dataset.kart = kart.kart;
  const heading = el('h3', '', kart.name + ' (own)');
  heading.prepend(el('span', 'number', String(kart.kart)), ' ');
  card.append(heading);
  const f = { own, kart, session };

  if (own.stint) {
    const st = own.stint;
    const panel = el('section', 'stint' + (st.inPits ? ' in-pits' : ''));
    const who = el('div', 'driver-in');
    if (st.inPits) {
      who.append(el('span', 'label', 'In the pits'), el('span', 'name',
        driverName(own, st.driver) + (st.driverNext ? ' \u2192 ' + driverName(own, st.driverNext) : '')));
    } else {
      who.append(el('span', 'label', 'Driver in'), el('span', 'name', driverName(own, st.driver) || '\u2013'));
    }
    panel.append(who);
    const row = el('div', 'row');
    f.stintClock = field(row, 'Stint ' + st.number + (own.rules.longestStint ? ' / ' + durationText(own.rules.longestStint) : ''), 'stint-clock');
    if (st.inPits) f.pitClock = field(row, 'Pit' + (own.rules.shortestStop ? ' / ' + durationText(own.rules.shortestStop) : ''));
    field(row, 'Stops').textContent = st.stopsMade + (st.stopsRequired ? ' / ' + st.stopsRequired : '');
    if (st.flag !== null && st.flag !== undefined) {
      field(row, 'Chequered flag', 'flag').textContent = timeOfDay(st.flag);
    } else if (st.nextStopBy !== null) {
      field(row, 'Next stop by').textContent = timeOfDay(st.nextStopBy);
      f.nextStopIn = field(row, 'Due in');
    }
    if (st.fitStint !== null) field(row, 'Stint to fit').textContent = durationText(st.fitStint) + ' \u00d7' + st.stintsLeft;
    panel.append(row);
    if (own.drivers.length) {
      const table = el('table', 'drivers');
      const head = el('tr');
      for (const h of ['Driver', 'Driving', own.rules.minDriving ? 'Min ' + durationText(own.rules.minDriving) : '', 'Stints'])
        head.append(el('th', '', h));
      table.append(head);
      f.drivers = own.drivers.map((d) => {
        const tr = el('tr', d.driver === st.driver && !st.inPits ? 'at-wheel' : '');
        const total = el('td'), short = el('td');
        tr.append(el('td', '', d.name), total, short, el('td', '', String(d.stints)));
        table.append(tr);
        return { d, total, short };
      });
      panel.append(table);
    }
    card.append(panel);
  }

  // Before the green flag, the rules as set.
  if (!own.stint && own.rules) {
    const r = own.rules;
    const parts = [];
    if (r.drivers.length) parts.push(r.drivers.join(', '));
    if (r.longestStint) parts.push('stints up to ' + durationText(r.longestStint));
    if (r.shortestStop) parts.push('stops of ' + durationText(r.shortestStop) + ' at least');
    if (r.compulsoryStops) parts.push(r.compulsoryStops + ' compulsory stops');
    card.append(el('p', 'rules', 'Team rules: ' + (parts.join('; ') || 'set')));
  }

  // The lap in progress, then the last lap in large figures (marked when it is a new best).
  const running = el('div', 'row');
  f.lapClock = field(running, 'Lap ' + (kart.count + 1) + ' running', 'running');
  running.append(figure('Laps', String(kart.count)));
  card.append(running);
  const lastBox = el('div', 'last-lap');
  const isBest = kart.last && kart.bestLap === kart.last.lap;
  lastBox.append(el('span', 'label', 'Last lap' + (kart.last ? ' (' + kart.last.lap + ')' : '')),
                 el('span', 'last' + (isBest ? ' best' : ''), kart.last ? lapText(kart.last.time) : '\u2013'));
  if (isBest) lastBox.append(el('span', 'new-best', 'NEW BEST'));
  const lastLap = kart.laps[kart.laps.length - 1];
  if (lastLap && lastLap.status !== 'pressed') lastBox.append(el('span', 'status', lastLap.status));
  card.append(lastBox);
  const pace = el('div', 'row');
  pace.append(figure('Best \u2605', kart.best ? lapText(kart.best.time) + ' (' + kart.best.lap + ')' : '\u2013', 'best'));
  pace.append(figure('Average', kart.average ? lapText(kart.average.time) : '\u2013'));
  card.append(pace);

  // In the race the kart ahead of the own kart is the leader; the pursuer's gap is behind it.
  const gaps = el('div', 'row');
  gaps.append(figure('Gap to the leader', kart.last && kart.last.split !== undefined ? gapText(kart.last.split) : '\u2013'));
  const pursuer = session.karts.find((k) => k.role === 'pursuer');
  if (pursuer) gaps.append(figure('Pursuer behind', pursuer.last && pursuer.last.split !== undefined ? gapText(pursuer.last.split) : '\u2013'));
  card.append(gaps);

  card.append(chart(kart.laps, kart.bestLap));
  const newestFirst = kart.laps.slice().reverse();
  card.append(lapTable(newestFirst.slice(0, lapsInView), kart.bestLap, own));
  if (newestFirst.length > lapsInView) {
    const all = el('details', 'all-laps');
    all.append(el('summary', '', 'All ' + newestFirst.length + ' laps'));
    // Drawn when opened: a long race has thousands.
    all.addEventListener('toggle', () => {
      if (all.open && all.children.length === 1) all.append(lapTable(newestFirst.slice(lapsInView), kart.bestLap, own));
    });
    card.append(all);
  }
  ownShown = f;
  return card;
}

// The warnings on at reading t, by the stretches the server named.
function warningsAt(own, t) {
  return own.warnings.filter((w) => t >= w.from && (w.until === null || t < w.until)).map((w) =>
    // The stint limit's warning counts down to it, in whole seconds rounded up, as on the screen.
    w.warning === 'stintLimitNear'
      ? Object.assign({}, w, { text: 'STINT LIMIT IN ' + durationUpText(w.until - t) })
      : w);
}

let warningsOn = '';
function showWarnings(list) {
  const banner = $('warning');
  banner.replaceChildren(...list.map((w) => el('p', '', w.text)));
  banner.hidden = list.length === 0;
  const words = list.map((w) => w.warning).join(' ');
  // A warning that was not on before: the phone vibrates where it allows.
  if (list.some((w) => !warningsOn.split(' ').includes(w.warning)) && navigator.vibrate) {
    try { navigator.vibrate([400, 150, 400]); } catch (e) { /* not allowed here */ }
  }
  warningsOn = words;
}

// The own kart's running figures at reading `now` of the timing program's clock; the warnings
// only while the session is being timed (`running`).
function tickOwn(now, running) {
  const f = ownShown;
  if (!f || !document.body.contains(f.lapClock)) {
    showWarnings([]);
    return;
  }
  const own = f.own;
  const st = own.stint;
  const t = st ? Math.max(now, st.at) : now;
  if (f.lapClock) f.lapClock.textContent = own.lapStart === null ? '\u2013' : durationText(t - own.lapStart);
  if (!st) {
    showWarnings([]);
    return;
  }
  // Once the kart has taken the chequered flag its stint and its driver's total stand there.
  const run = st.flag !== null && st.flag !== undefined ? Math.min(t, st.flag) : t;
  const stintTime = st.inPits ? st.stintTime : run - st.since;
  f.stintClock.textContent = durationText(stintTime);
  // Over its limit, where the limit counts: one the race's end comes before is never broken.
  const stintStart = st.inPits ? st.since - st.stintTime : st.since;
  const end = f.session.clock ? f.session.clock.end : null;
  const limited = !!own.rules.longestStint && (end === null || stintStart + own.rules.longestStint < end);
  f.stintClock.classList.toggle('over', limited && stintTime >= own.rules.longestStint);
  if (f.pitClock) f.pitClock.textContent = durationText(run - st.since);
  if (f.nextStopIn) f.nextStopIn.textContent = durationText(st.nextStopBy - t);
  const driversAt = own.driversAt !== undefined ? own.driversAt : st.at;
  for (const row of f.drivers || []) {
    const driving = row.d.driving + (!st.inPits && row.d.driver === st.driver ? Math.max(0, run - driversAt) : 0);
    row.total.textContent = durationText(driving);
    const min = own.rules.minDriving;
    // Once the flag is taken nothing is to go: what is missing stays short, as the report says.
    // Rounded up, so that what is missing never reads 0:00 and adds up with the total to the minimum.
    const missing = durationUpText(min - driving);
    const short = st.flag !== null && st.flag !== undefined ? 'short by ' + missing : missing + ' to go';
    row.short.textContent = min ? (driving >= min ? 'reached' : short) : '';
    if (row.d.overMaximum || (own.rules.maxDriving && driving > own.rules.maxDriving)) row.short.textContent = 'OVER MAXIMUM';
  }
  showWarnings(running ? warningsAt(own, t) : []);
}

// The theme: dark, or black on white for sunlight; the choice kept on this phone.
function setTheme(theme) {
  document.documentElement.dataset.theme = theme;
  $('theme').textContent = theme === 'light' ? 'Dark theme' : 'Sunlight theme';
  try { localStorage.setItem('torvanex-theme', theme); } catch (e) { /* not kept */ }
}

function initTheme() {
  let theme = null;
  try { theme = localStorage.getItem('torvanex-theme'); } catch (e) { /* none kept */ }
  if (theme !== 'light' && theme !== 'dark')
    theme = window.matchMedia && matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark';
  setTheme(theme);
  $('theme').addEventListener('click', () =>
    setTheme(document.documentElement.dataset.theme === 'light' ? 'dark' : 'light'));
}
